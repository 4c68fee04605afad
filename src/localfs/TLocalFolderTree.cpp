/*
 * Keeps a tree of local folders that is read lazily, with each node's children sorted by
 * CompareLocalNames so that ChildRow can find a child by binary search. Every insertion and
 * removal is bracketed by the observer's before and after calls, and a do-nothing observer is used
 * when none is set, so a view model can follow along. Load reads a folder and SetChildren
 * reconciles the names with the existing nodes. Reach walks a path, loading each folder on the
 * way.
 */
#include "localfs/TLocalFolderTree.h"

#include <algorithm>

#include "localfs/LocalNameOrder.h"
#include "platform/TLocalDirReader.h"
#include "textconv/LocalPath.h"

namespace kaminex {
namespace {

std::vector<std::string> SubfolderNames(const std::string& path) {
  std::vector<std::string> names;
  TLocalDirReader reader(path);
  // Names are gathered over as many calls as the reader needs before it reports AtEnd.
  while (!reader.AtEnd())
    reader.ReadFolderNames(4096, names);
  return names;
}

}  // namespace

TLocalFolderTree::TLocalFolderTree() : root_(std::make_unique<TLocalFolderNode>()) {
  root_->Name.assign(1, '/');  // not = "/": a false -Wrestrict of g++ 12 at -O3
}

std::string TLocalFolderTree::PathOf(const TLocalFolderNode& node) {
  if (!node.Parent) return node.Name;
  // The path is built recursively from the root, whose Name "/" starts it, joining one level at a
  // time.
  return JoinLocalPath(PathOf(*node.Parent), node.Name);
}

int TLocalFolderTree::RowOf(const TLocalFolderNode& node) {
  if (!node.Parent) return 0;
  const auto& siblings = node.Parent->Children;
  const auto it = std::find_if(siblings.begin(), siblings.end(),
                               [&node](const auto& p) { return p.get() == &node; });
  // This is a linear search among the siblings. If node is not among its parent's Children, the
  // result is the sibling count.
  return static_cast<int>(it - siblings.begin());
}

bool TLocalFolderTree::Holds(const TLocalFolderNode& node, const TLocalFolderNode* keep) {
  // Walks up from keep, so a null keep never matches and the cost is keep's depth.
  for (const TLocalFolderNode* n = keep; n; n = n->Parent)
    if (n == &node) return true;
  return false;
}

int TLocalFolderTree::ChildRow(const TLocalFolderNode& parent, const std::string& name,
                               bool& found) const {
  const auto& children = parent.Children;
  const auto it = std::partition_point(children.begin(), children.end(), [&name](const auto& c) {
    // Children are in CompareLocalNames order, so the first child that is not less than name is
    // where name is or would go.
    return CompareLocalNames(c->Name, name) < 0;
  });
  // found requires the exact bytes. Different names never compare equal, so the child at this row
  // is the only candidate.
  found = it != children.end() && (*it)->Name == name;
  return static_cast<int>(it - children.begin());
}

TLocalFolderNode* TLocalFolderTree::ChildNamed(TLocalFolderNode& parent,
                                               const std::string& name) const {
  bool found = false;
  const int row = ChildRow(parent, name, found);
  return found ? parent.Children[row].get() : nullptr;
}

TLocalFolderNode& TLocalFolderTree::Insert(TLocalFolderNode& parent, int row,
                                           const std::string& name) {
  Observer().NodesAboutToInsert(parent, row, row);
  auto node = std::make_unique<TLocalFolderNode>();
  node->Name = name;
  node->Parent = &parent;
  TLocalFolderNode& added = *node;
  // The reference is taken before the move. The unique_ptr moves into Children, but the node
  // itself stays at its address.
  parent.Children.insert(parent.Children.begin() + row, std::move(node));
  Observer().NodesInserted();
  return added;
}

void TLocalFolderTree::RemoveAt(TLocalFolderNode& parent, int row) {
  Observer().NodesAboutToRemove(parent, row, row);
  // Erasing destroys the child and every node below it.
  parent.Children.erase(parent.Children.begin() + row);
  Observer().NodesRemoved();
}

void TLocalFolderTree::Load(TLocalFolderNode& node, const TLocalFolderNode* keep) {
  SetChildren(node, SubfolderNames(PathOf(node)), keep);
}

void TLocalFolderTree::SetChildren(TLocalFolderNode& node, std::vector<std::string> names,
                                   const TLocalFolderNode* keep) {
  // Sorting first is what both the binary_search below and the ordered insertion rely on.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareLocalNames(a, b) < 0; });
  // Rows are walked backward so that removing one leaves the indexes still to visit unchanged.
  for (int row = static_cast<int>(node.Children.size()) - 1; row >= 0; --row) {
    const TLocalFolderNode& child = *node.Children[row];
    // A child on the way to keep stays even when the new reading lacks it.
    if (!Holds(child, keep) && !std::binary_search(names.begin(), names.end(), child.Name,
                                                   [](const std::string& a, const std::string& b) {
                                                     return CompareLocalNames(a, b) < 0;
                                                   }))
      RemoveAt(node, row);
  }
  if (node.Children.empty() && !names.empty()) {
    // The first reading of a folder: every subfolder in one step.
    Observer().NodesAboutToInsert(node, 0, static_cast<int>(names.size()) - 1);
    for (const std::string& name : names) {
      auto child = std::make_unique<TLocalFolderNode>();
      child->Name = name;
      child->Parent = &node;
      node.Children.push_back(std::move(child));
    }
    Observer().NodesInserted();
  } else {
    // When some children survived, each missing name is inserted at its sorted row, with one
    // observer step per name. Names already present are left as they are.
    for (const std::string& name : names)
      AddChild(node, name);
  }
  // NodeChanged is sent only on the first load. Later reloads change Children but not Loaded.
  if (!node.Loaded) {
    node.Loaded = true;
    Observer().NodeChanged(node);
  }
}

// Leading and doubled slashes give empty names, which are skipped, so "/" returns the root. For
// "/usr/lib", the root is read if needed, "usr" is found or inserted, then "usr" is read and "lib"
// is looked up.
TLocalFolderNode& TLocalFolderTree::Reach(const std::string& cleanPath) {
  TLocalFolderNode* node = root_.get();
  std::string_view rest = cleanPath;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (name.empty()) continue;
    // Each folder is read before its child is looked up. A name the reading did not find is still
    // inserted at its sorted row.
    if (!node->Loaded) Load(*node);
    bool found = false;
    const int row = ChildRow(*node, name, found);
    node = found ? node->Children[row].get() : &Insert(*node, row, name);
  }
  return *node;
}

void TLocalFolderTree::AddChild(TLocalFolderNode& parent, const std::string& name) {
  bool found = false;
  const int row = ChildRow(parent, name, found);
  // A name already present adds nothing, so reporting it twice is harmless.
  if (!found) Insert(parent, row, name);
}

void TLocalFolderTree::RemoveChild(TLocalFolderNode& parent, const std::string& name,
                                   const TLocalFolderNode* keep) {
  bool found = false;
  const int row = ChildRow(parent, name, found);
  // An absent name, or a child that holds keep, is left alone.
  if (found && !Holds(*parent.Children[row], keep)) RemoveAt(parent, row);
}

}  // namespace kaminex
