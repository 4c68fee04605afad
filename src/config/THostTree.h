#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/THost.h"

namespace kaminex {

// One node of the host tree: a group (which may hold hosts and groups) or a host (a leaf).
struct THostNode {
  THost Host;  // Host.HostName is the caption, for groups too
  bool IsGroup = false;
  bool Expanded = false;
  THostNode* Parent = nullptr;
  std::vector<std::unique_ptr<THostNode>> Children;

  const std::string& Caption() const { return Host.HostName; }
};

// The host manager's tree of groups and hosts, with the manager's selection (any node) and
// current host (the last host selected, whose settings the manager shows). Nodes are owned by
// the tree; pointers stay valid until the node is deleted. The absolute index of a node is its
// position in depth-first order, parents before children.
class THostTree {
 public:
  using Children = std::vector<std::unique_ptr<THostNode>>;

  // A place among a parent's children (the top level for nullptr): the node goes in before the
  // child at Index, counted in the children as they are before the change.
  struct TPlace {
    THostNode* Parent = nullptr;
    std::size_t Index = 0;
    bool operator==(const TPlace&) const = default;
  };

  const Children& Roots() const { return roots_; }
  bool Empty() const { return roots_.empty(); }
  void Clear();

  // Appended as the last child of parent (the top level for nullptr). A host under a host is
  // refused (nullptr).
  THostNode* AppendGroup(const std::string& caption, THostNode* parent = nullptr);
  THostNode* AppendHost(const THost& host, THostNode* parent = nullptr);

  // The manager's "追加": a host "新規" with the shown settings and the current host's user,
  // placed after the last top-level node when nothing is selected, as the last child of a
  // selected group, or as the last sibling of a selected host; it becomes selected and current.
  THostNode* AddNewHost(const THost& shown);
  // "グループ": a group "新規" at the same places; it becomes selected.
  THostNode* AddNewGroup();
  // Where AddNewHost and AddNewGroup put the new node, by the current selection.
  TPlace NewNodePlace() const;
  // The settings a new host starts from.
  static THost NewHostSettings(const THost& shown, const THost* current);

  // Deletes the node with everything under it. When the selection was inside, it moves to the
  // next sibling, else the previous one, else the parent; when that is a group (or nothing),
  // the first host of the tree is selected instead, or no host is current when there is none.
  void Delete(THostNode* node);
  // Drag and drop: onto a host inserts before it, onto a group makes the first child, onto
  // nothing (nullptr) makes the last top-level node. Refused (false) onto the node itself or
  // anything under it.
  bool Move(THostNode* node, THostNode* target);
  // Where Move would put node, for views that announce the move before it happens; nullopt
  // when Move refuses.
  std::optional<TPlace> MovePlace(const THostNode* node, const THostNode* target) const;
  // Commas become full-width "，": the stored format has no room for them in a caption.
  void Rename(THostNode* node, const std::string& caption);

  void Select(THostNode* node);  // a host becomes current; a group leaves the current host
  THostNode* Selected() const { return selected_; }
  THostNode* Current() const { return current_; }
  void SetCurrent(THostNode* host);

  std::vector<THostNode*> Nodes() const;  // absolute order
  int Count() const;
  int AbsoluteIndex(const THostNode* node) const;  // -1 when not in the tree
  THostNode* NodeAt(int index) const;
  THostNode* FirstHost() const;
  // Moves node to be the last child of parent, when that keeps a tree (no cycle, no host
  // parent); false otherwise. Used when the stored parents are applied.
  bool Reparent(THostNode* node, THostNode* parent);
  void ExpandAll(bool expanded);

  // The order of the host menus: at each level the hosts first, then the groups, each in tree
  // order (a group's entry holds MenuOrder of its children as a submenu).
  static std::vector<THostNode*> MenuOrder(const Children& nodes);

 private:
  Children& SiblingsOf(THostNode* node);
  const Children& SiblingsOf(const THostNode* node) const;
  std::size_t IndexAmongSiblings(const THostNode* node) const;
  std::unique_ptr<THostNode> Detach(THostNode* node);
  void Insert(std::unique_ptr<THostNode> node, THostNode* parent, std::size_t at);
  THostNode* PlaceNew(std::unique_ptr<THostNode> node);
  static bool Contains(const THostNode* ancestor, const THostNode* node);

  Children roots_;
  THostNode* selected_ = nullptr;
  THostNode* current_ = nullptr;
};

// A caption or text field as the stored host line can hold it: commas become "，".
std::string WithoutCommas(const std::string& text);

}  // namespace kaminex
