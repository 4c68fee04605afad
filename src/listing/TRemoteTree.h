#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "listing/TremoteFileData.h"
#include "textconv/TNameCodec.h"

namespace kaminex {

class TRemoteList;

// One directory of the remote tree. The root stands for "/". A node keeps the entries of its
// last listing (Listed); a never-listed node has none. Names are the server's bytes; the
// caption is their display form.
struct TRemoteNode {
  std::string RawName;  // "" for the root
  std::string Caption;
  bool Listed = false;
  TremoteFileList Entries;     // owned; valid while Listed
  std::size_t FrontCount = 0;  // entries that matched child nodes in the last merge
  bool Expanded = false;
  bool HasButton = false;  // shows an expand button
  TRemoteNode* Parent = nullptr;
  std::vector<std::unique_ptr<TRemoteNode>> Children;

  TRemoteNode() = default;
  // The lists that show it are emptied first: they point into its entries.
  ~TRemoteNode();
  TRemoteNode(const TRemoteNode&) = delete;
  TRemoteNode& operator=(const TRemoteNode&) = delete;

  int Row() const;  // position among its parent's children; 0 for the root
  // Empties every list that shows this node's entries. The tree calls it before it frees or
  // replaces them, so no list ever keeps a freed entry; change Entries only through the tree.
  void ReleaseLists();

 private:
  friend class TRemoteList;
  std::vector<TRemoteList*> lists_;  // the lists filled from Entries, not owned
};

// What the tree's view must hear before and after each change, so that it never shows a node
// that is gone.
class TRemoteTreeObserver {
 public:
  virtual ~TRemoteTreeObserver() = default;
  virtual void BeginReset() {}
  virtual void EndReset() {}
  virtual void BeginInsert(TRemoteNode& /*parent*/, int /*first*/, int /*last*/) {}
  virtual void EndInsert() {}
  virtual void BeginRemove(TRemoteNode& /*parent*/, int /*first*/, int /*last*/) {}
  virtual void EndRemove() {}
  virtual void NodeChanged(TRemoteNode& /*node*/) {}
};

// The server as a tree of directories, each listed one keeping its entries: the program's
// memory of listings while a connection lasts (and, through the cache, across connections).
class TRemoteTree {
 public:
  TRemoteTree();

  void SetObserver(TRemoteTreeObserver* observer) { observer_ = observer; }
  void SetNameCodec(TNameCodec codec) { codec_ = codec; }
  // The server's code became known (after a log-in): every caption is made again from it.
  void Recaption(TNameCodec codec);
  const TNameCodec& NameCodec() const { return codec_; }
  void SetIgnoreCase(bool ignoreCase) { ignoreCase_ = ignoreCase; }

  // A new tree: the root alone, captioned with the host's address.
  void Reset(const std::string& hostCaption);
  TRemoteNode& Root() { return *root_; }
  const TRemoteNode& Root() const { return *root_; }

  // "/" for the root, else "/" and the raw names from the first level down.
  static std::string NodePath(const TRemoteNode& node);
  // Normalised path walked from the root by raw names; "" and "/" give the root; nullptr
  // when a component is missing.
  TRemoteNode* FindNodeByPath(std::string_view path) const;
  // Walks the path, adding the nodes that are missing; returns the last one.
  TRemoteNode& EnsurePathNodes(std::string_view path);
  // Depth below the root (root 0).
  static int Level(const TRemoteNode& node);

  // The node's entries become a copy of the listing.
  void SetEntries(TRemoteNode& node, const TremoteFileList& listing);
  void FreeEntries(TRemoteNode& node);
  void DeleteChildren(TRemoteNode& node);
  // Deletes the node and everything below it; the root only loses its children.
  void DeleteNode(TRemoteNode& node);
  // Adds a child with this raw name (display caption from the name codec), at the end.
  TRemoteNode& AddChild(TRemoteNode& parent, std::string_view rawName);
  TRemoteNode* FindChild(const TRemoteNode& parent, std::string_view rawName) const;
  // The node takes a new raw name (caption from the name codec); its entries and children stay.
  void RenameNode(TRemoteNode& node, std::string_view rawName);
  void SetExpanded(TRemoteNode& node, bool expanded);

  // Child nodes reconciled with the entries: a child that names no entry of the listing (by
  // name, or a link by its target's first component) goes. The entries keep their order.
  void MergeListing(TRemoteNode& node);
  // A child for every directory entry that has none yet (names beginning with "." left out
  // when hideDot).
  void AddDirNodes(TRemoteNode& node, bool hideDot);
  // Removes every node that has neither entries nor children ("隠す").
  void HideUnlisted();

  // Pre-order, root first.
  std::vector<TRemoteNode*> Nodes() const;

 private:
  bool SameName(std::string_view a, std::string_view b) const;
  void Changed(TRemoteNode& node);

  std::unique_ptr<TRemoteNode> root_;
  TRemoteTreeObserver* observer_ = nullptr;
  TNameCodec codec_;
  bool ignoreCase_ = false;
};

// The name a link entry's target gives for matching a child node: LinkTo up to its first
// "/"; "" when it begins with "/".
std::string_view LinkHead(std::string_view linkTo);

}  // namespace kaminex
