/*
 * Keeps the host manager's tree of groups and hosts and tracks its selected node and current host.
 * Each node owns its children through unique_ptr and points back to its parent. Every structural
 * change goes through Detach and Insert, which keep Parent in step with the list that owns the
 * node. Delete also keeps selected_ and current_ from naming a freed node. The index lookups walk
 * Nodes(), a depth-first list built anew on each call, so each one costs time in proportion to the
 * whole tree.
 */
#include "config/THostTree.h"

#include <algorithm>

namespace kaminex {
namespace {

const char* const kNewName = "新規";
const char* const kFullWidthComma = "，";

// Pre-order: a node is pushed before its children, which gives the absolute order.
void CollectNodes(const THostTree::Children& nodes, std::vector<THostNode*>& out) {
  for (const auto& n : nodes) {
    out.push_back(n.get());
    CollectNodes(n->Children, out);
  }
}

}  // namespace

// Texts are UTF-8, where no byte of a multi-byte character is a comma: every comma byte is one.
std::string WithoutCommas(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // So "a,b" becomes "a，b".
    if (c == ',')
      out += kFullWidthComma;
    else
      out.push_back(c);
  }
  return out;
}

void THostTree::Clear() {
  roots_.clear();
  // Both pointers are reset, since every node they could name is gone.
  selected_ = current_ = nullptr;
}

THostTree::Children& THostTree::SiblingsOf(THostNode* node) {
  return node->Parent ? node->Parent->Children : roots_;
}

const THostTree::Children& THostTree::SiblingsOf(const THostNode* node) const {
  return node->Parent ? node->Parent->Children : roots_;
}

std::size_t THostTree::IndexAmongSiblings(const THostNode* node) const {
  const Children& siblings = SiblingsOf(node);
  const auto it = std::find_if(siblings.begin(), siblings.end(),
                               [node](const auto& p) { return p.get() == node; });
  return static_cast<std::size_t>(it - siblings.begin());
}

bool THostTree::Contains(const THostNode* ancestor, const THostNode* node) {
  // The node itself counts as contained, so Contains(n, n) is true; a null node gives false.
  for (; node; node = node->Parent)
    if (node == ancestor) return true;
  return false;
}

std::unique_ptr<THostNode> THostTree::Detach(THostNode* node) {
  Children& siblings = SiblingsOf(node);
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [node](const auto& p) { return p.get() == node; });
  std::unique_ptr<THostNode> owned = std::move(*it);
  siblings.erase(it);
  owned->Parent = nullptr;
  return owned;
}

void THostTree::Insert(std::unique_ptr<THostNode> node, THostNode* parent, std::size_t at) {
  node->Parent = parent;
  Children& list = parent ? parent->Children : roots_;
  // at is clamped to the list's size, so SIZE_MAX appends.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())),
              std::move(node));
}

THostNode* THostTree::AppendGroup(const std::string& caption, THostNode* parent) {
  if (parent && !parent->IsGroup) return nullptr;
  auto node = std::make_unique<THostNode>();
  node->IsGroup = true;
  node->Host.HostName = caption;
  THostNode* raw = node.get();
  Insert(std::move(node), parent, SIZE_MAX);
  return raw;
}

THostNode* THostTree::AppendHost(const THost& host, THostNode* parent) {
  if (parent && !parent->IsGroup) return nullptr;
  auto node = std::make_unique<THostNode>();
  node->Host = host;
  THostNode* raw = node.get();
  Insert(std::move(node), parent, SIZE_MAX);
  return raw;
}

THost THostTree::NewHostSettings(const THost& shown, const THost* current) {
  THost h;
  h.HostName = kNewName;
  h.Host = shown.Host;
  h.HostDir = shown.HostDir;
  h.LocalDir = shown.LocalDir;
  h.Anonymous = shown.Anonymous;
  h.SavePass = shown.SavePass;
  h.TimeDiff = shown.TimeDiff;
  h.FireWall = shown.FireWall;
  h.Pasv = shown.Pasv;
  h.OnlyTree = shown.OnlyTree;
  h.NotSubDir = shown.NotSubDir;
  h.NotFullPath = shown.NotFullPath;
  h.NameCode = shown.NameCode;
  h.FileCode = shown.FileCode;
  h.SavePosition = shown.SavePosition;
  h.SaveLocalPosition = shown.SaveLocalPosition;
  // Only the user comes from the current host; the password is not carried over, and Port,
  // AttribCmd and ListOption get fixed starting values.
  h.User = current ? current->User : std::string();
  h.Port = "21";
  h.AttribCmd = "SITE CHMOD";
  h.ListOption = "-alL";
  h.AfterQueue = 0;
  h.UseList = h.SaveCache = h.MirrorConfirm = h.KeepTimeStamp = true;
  return h;
}

THostTree::TPlace THostTree::NewNodePlace() const {
  if (!selected_) return {nullptr, roots_.size()};
  // A selected host puts the new node at the end of its own siblings; a selected top-level host
  // gives the top level.
  THostNode* parent = selected_->IsGroup ? selected_ : selected_->Parent;
  return {parent, parent ? parent->Children.size() : roots_.size()};
}

THostNode* THostTree::PlaceNew(std::unique_ptr<THostNode> node) {
  THostNode* raw = node.get();
  const TPlace place = NewNodePlace();
  Insert(std::move(node), place.Parent, place.Index);
  // Select makes a new host current; a new group leaves the current host as it was.
  Select(raw);
  return raw;
}

THostNode* THostTree::AddNewHost(const THost& shown) {
  auto node = std::make_unique<THostNode>();
  node->Host = NewHostSettings(shown, current_ ? &current_->Host : nullptr);
  return PlaceNew(std::move(node));
}

THostNode* THostTree::AddNewGroup() {
  auto node = std::make_unique<THostNode>();
  node->IsGroup = true;
  node->Host.HostName = kNewName;
  return PlaceNew(std::move(node));
}

void THostTree::Delete(THostNode* node) {
  if (!node) return;
  // Both checks run before Detach, whose returned pointer is dropped at once, freeing node and
  // everything under it; a null selection counts as outside.
  const bool selectionInside = Contains(node, selected_);
  if (Contains(node, current_)) current_ = nullptr;
  THostNode* next = nullptr;
  // The neighbour is taken while node is still in its sibling list. For example, deleting B from
  // A, B, C picks C, deleting C picks B, and an only child picks its parent.
  if (selectionInside) {
    Children& siblings = SiblingsOf(node);
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [node](const auto& p) { return p.get() == node; });
    if (it + 1 != siblings.end())
      next = (it + 1)->get();
    else if (it != siblings.begin())
      next = (it - 1)->get();
    else
      next = node->Parent;
    selected_ = nullptr;
  }
  Detach(node);
  if (!selectionInside) return;
  // A host neighbour is selected and becomes current; a group neighbour, or none, falls back to
  // the first host in absolute order.
  if (next && !next->IsGroup) {
    Select(next);
    return;
  }
  THostNode* first = FirstHost();
  if (first)
    Select(first);
  else
    selected_ = next;
}

std::optional<THostTree::TPlace> THostTree::MovePlace(const THostNode* node,
                                                      const THostNode* target) const {
  // Refused when the target is the node or lies under it; a null target is never under node.
  if (!node || Contains(node, target)) return std::nullopt;
  if (!target) return TPlace{nullptr, roots_.size()};
  // The const_cast is there only because TPlace holds a non-const parent; nothing is changed here.
  if (target->IsGroup) return TPlace{const_cast<THostNode*>(target), 0};
  return TPlace{target->Parent, IndexAmongSiblings(target)};
}

bool THostTree::Move(THostNode* node, THostNode* target) {
  const std::optional<TPlace> place = MovePlace(node, target);
  if (!place) return false;
  std::size_t at = place->Index;
  // The place counts the node itself when it stands before it among the same children.
  if (node->Parent == place->Parent && IndexAmongSiblings(node) < at) --at;
  Insert(Detach(node), place->Parent, at);
  return true;
}

bool THostTree::Reparent(THostNode* node, THostNode* parent) {
  // Appends at the end, unlike Move onto a group, which makes the node the first child.
  if (!node || !parent || !parent->IsGroup || Contains(node, parent)) return false;
  Insert(Detach(node), parent, SIZE_MAX);
  return true;
}

void THostTree::Rename(THostNode* node, const std::string& caption) {
  if (node) node->Host.HostName = WithoutCommas(caption);
}

void THostTree::Select(THostNode* node) {
  selected_ = node;
  // Selecting a group or nullptr leaves current_ unchanged.
  if (node && !node->IsGroup) current_ = node;
}

void THostTree::SetCurrent(THostNode* host) {
  // nullptr clears the current host; a group is ignored.
  if (!host || !host->IsGroup) current_ = host;
}

std::vector<THostNode*> THostTree::Nodes() const {
  std::vector<THostNode*> out;
  CollectNodes(roots_, out);
  return out;
}

int THostTree::Count() const {
  return static_cast<int>(Nodes().size());
}

int THostTree::AbsoluteIndex(const THostNode* node) const {
  const auto nodes = Nodes();
  const auto it = std::find(nodes.begin(), nodes.end(), node);
  return it == nodes.end() ? -1 : static_cast<int>(it - nodes.begin());
}

THostNode* THostTree::NodeAt(int index) const {
  const auto nodes = Nodes();
  return index >= 0 && index < static_cast<int>(nodes.size()) ? nodes[index] : nullptr;
}

THostNode* THostTree::FirstHost() const {
  for (THostNode* n : Nodes())
    if (!n->IsGroup) return n;
  return nullptr;
}

// Looks at one level only; a caller builds a group's submenu by calling it again on that group's
// Children.
std::vector<THostNode*> THostTree::MenuOrder(const Children& nodes) {
  std::vector<THostNode*> out;
  for (const auto& n : nodes)
    if (!n->IsGroup) out.push_back(n.get());
  for (const auto& n : nodes)
    if (n->IsGroup) out.push_back(n.get());
  return out;
}

void THostTree::ExpandAll(bool expanded) {
  // Hosts get the flag too, not only groups.
  for (THostNode* n : Nodes())
    n->Expanded = expanded;
}

}  // namespace kaminex
