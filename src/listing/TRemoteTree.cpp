/*
 * Keeps the remote folder tree. Each TRemoteNode owns its children through unique_ptr, holds the
 * entries of its last listing and records the lists that point into those entries. Every change
 * that adds, removes or resets nodes is bracketed by observer_ calls so a view can follow it, and
 * NodeChanged reports changes to a single node. Names are matched with SameName, which folds case
 * only when ignoreCase_ is set. After SetEntries stores a listing, MergeListing drops children the
 * listing no longer names and AddDirNodes appends new directories; HideUnlisted prunes empty
 * unlisted branches.
 */
#include "listing/TRemoteTree.h"

#include <algorithm>
#include <unordered_set>

#include "listing/TRemoteList.h"
#include "textconv/MbString.h"
#include "textconv/RemotePath.h"

namespace kaminex {
namespace {

// Path components after normalising; the leading "/" is dropped.
std::vector<std::string> ComponentsOf(std::string_view path) {
  // Empty components are skipped, so "/" gives no parts and "/a/b" gives "a" and "b".
  std::vector<std::string> parts;
  const std::string normal = NormalizeRemotePath(path);
  std::size_t at = 0;
  while (at < normal.size()) {
    const std::size_t slash = normal.find('/', at);
    const std::size_t end = slash == std::string::npos ? normal.size() : slash;
    if (end > at) parts.emplace_back(normal.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

}  // namespace

TRemoteNode::~TRemoteNode() {
  ReleaseLists();
}

// lists_ is emptied before the loop; each released list then has no node, so its later Clear does
// not reach this one.
void TRemoteNode::ReleaseLists() {
  std::vector<TRemoteList*> lists;
  lists.swap(lists_);
  for (TRemoteList* list : lists)
    list->Release();
}

// The root, and a node not found among its parent's children, both give row 0.
int TRemoteNode::Row() const {
  if (!Parent) return 0;
  const auto& siblings = Parent->Children;
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return 0;
}

// An absolute target gives nothing; a relative one gives its first component: "sub/x" gives "sub"
// and "x" gives "x".
std::string_view LinkHead(std::string_view linkTo) {
  if (!linkTo.empty() && linkTo.front() == '/') return {};
  return linkTo.substr(0, linkTo.find('/'));
}

TRemoteTree::TRemoteTree() : root_(std::make_unique<TRemoteNode>()) {}

// The old root goes inside the reset bracket; destroying it releases the lists of every old node.
void TRemoteTree::Reset(const std::string& hostCaption) {
  if (observer_) observer_->BeginReset();
  root_ = std::make_unique<TRemoteNode>();
  root_->Caption = hostCaption;
  root_->HasButton = true;
  if (observer_) observer_->EndReset();
}

// The root keeps its host caption. Display names are emptied so that each list converts them again
// with the new codec.
void TRemoteTree::Recaption(TNameCodec codec) {
  codec_ = codec;
  if (observer_) observer_->BeginReset();
  for (TRemoteNode* node : Nodes()) {
    if (node->Parent) node->Caption = codec_.ToDisplay(node->RawName);
    for (TremoteFileData& entry : node->Entries)
      entry.SetDispName({});  // the list makes them again
  }
  if (observer_) observer_->EndReset();
}

// The path is built from raw names, root to node: a node b under a under the root gives "/a/b".
std::string TRemoteTree::NodePath(const TRemoteNode& node) {
  if (!node.Parent) return "/";
  std::vector<const TRemoteNode*> chain;
  for (const TRemoteNode* n = &node; n->Parent; n = n->Parent)
    chain.push_back(n);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    path += "/" + (*it)->RawName;
  return path;
}

int TRemoteTree::Level(const TRemoteNode& node) {
  int level = 0;
  for (const TRemoteNode* n = &node; n->Parent; n = n->Parent)
    ++level;
  return level;
}

bool TRemoteTree::SameName(std::string_view a, std::string_view b) const {
  if (!ignoreCase_) return a == b;
  const TTextCode code = TextCodeOfNameCode(codec_.Code());
  return LowerAscii(a, code) == LowerAscii(b, code);
}

TRemoteNode* TRemoteTree::FindChild(const TRemoteNode& parent, std::string_view rawName) const {
  for (const auto& child : parent.Children)
    if (SameName(child->RawName, rawName)) return child.get();
  return nullptr;
}

// An empty or "/" path gives the root; the first missing component gives nullptr.
TRemoteNode* TRemoteTree::FindNodeByPath(std::string_view path) const {
  TRemoteNode* node = root_.get();
  for (const std::string& part : ComponentsOf(path)) {
    node = FindChild(*node, part);
    if (!node) return nullptr;
  }
  return node;
}

// The new child always goes last, so the observer is told of one row at the end. A parent that had
// no expand button gets one and is reported changed.
TRemoteNode& TRemoteTree::AddChild(TRemoteNode& parent, std::string_view rawName) {
  const int row = static_cast<int>(parent.Children.size());
  if (observer_) observer_->BeginInsert(parent, row, row);
  auto child = std::make_unique<TRemoteNode>();
  child->RawName = std::string(rawName);
  child->Caption = codec_.ToDisplay(rawName);
  child->Parent = &parent;
  child->HasButton = true;
  TRemoteNode& added = *child;
  parent.Children.push_back(std::move(child));
  if (observer_) observer_->EndInsert();
  if (!parent.HasButton) {
    parent.HasButton = true;
    Changed(parent);
  }
  return added;
}

void TRemoteTree::RenameNode(TRemoteNode& node, std::string_view rawName) {
  // The root's caption is the host caption and is never renamed.
  if (!node.Parent) return;
  node.RawName = std::string(rawName);
  node.Caption = codec_.ToDisplay(rawName);
  Changed(node);
}

TRemoteNode& TRemoteTree::EnsurePathNodes(std::string_view path) {
  TRemoteNode* node = root_.get();
  for (const std::string& part : ComponentsOf(path)) {
    TRemoteNode* child = FindChild(*node, part);
    // Missing components are created one by one, each as the last child of its parent.
    node = child ? child : &AddChild(*node, part);
  }
  return *node;
}

void TRemoteTree::SetEntries(TRemoteNode& node, const TremoteFileList& listing) {
  // Lists go first because their rows point into the entries about to be freed.
  node.ReleaseLists();
  FreeRemoteEntries(node.Entries);
  CopyRemoteEntries(listing, node.Entries);
  node.Listed = true;
  node.FrontCount = 0;
  Changed(node);
}

void TRemoteTree::FreeEntries(TRemoteNode& node) {
  node.ReleaseLists();
  FreeRemoteEntries(node.Entries);
  node.Listed = false;
  node.FrontCount = 0;
  Changed(node);
}

void TRemoteTree::DeleteChildren(TRemoteNode& node) {
  if (node.Children.empty()) return;
  if (observer_) observer_->BeginRemove(node, 0, static_cast<int>(node.Children.size()) - 1);
  // Clearing the unique_ptrs destroys the whole subtree, and each destroyed node releases its
  // lists.
  node.Children.clear();
  if (observer_) observer_->EndRemove();
}

void TRemoteTree::DeleteNode(TRemoteNode& node) {
  // The root is never removed; only its children go.
  if (!node.Parent) return DeleteChildren(node);
  TRemoteNode& parent = *node.Parent;
  const int row = node.Row();
  if (observer_) observer_->BeginRemove(parent, row, row);
  parent.Children.erase(parent.Children.begin() + row);
  if (observer_) observer_->EndRemove();
}

void TRemoteTree::SetExpanded(TRemoteNode& node, bool expanded) {
  node.Expanded = expanded;
}

void TRemoteTree::MergeListing(TRemoteNode& node) {
  if (node.Children.empty() || !node.Listed) return;
  // The root's one child is usually the start directory's first component: it stays.
  if (!node.Parent && node.Children.size() == 1) return;
  // The entries stay where they are (the list points into them); children the listing no
  // longer names go.
  std::vector<bool> taken(node.Entries.size(), false);
  std::size_t matched = 0;
  // Each entry matches one child at most, either by its name or by the first component of its link
  // target, so a child reached through a link stays. An unmatched child is removed without
  // advancing c, because the erase shifts the next child into place. Example: children a and b,
  // with entries a and a link to "b/x", keep both children.
  for (std::size_t c = 0; c < node.Children.size();) {
    const std::string& name = node.Children[c]->RawName;
    std::size_t match = node.Entries.size();
    for (std::size_t e = 0; e < node.Entries.size(); ++e) {
      if (taken[e]) continue;
      const TremoteFileData& entry = node.Entries[e];
      if (SameName(entry.Name(), name) ||
          (!entry.LinkTo().empty() && SameName(LinkHead(entry.LinkTo()), name))) {
        match = e;
        break;
      }
    }
    if (match == node.Entries.size()) {
      DeleteNode(*node.Children[c]);
      continue;
    }
    taken[match] = true;
    ++matched;
    ++c;
  }
  // Every child left was matched, so FrontCount equals the number of remaining children.
  node.FrontCount = matched;
  node.HasButton = !node.Children.empty();
  Changed(node);
}

void TRemoteTree::AddDirNodes(TRemoteNode& node, bool hideDot) {
  if (!node.Listed) return;
  // Keys of the existing children are lowercased when case is ignored, so a directory already in
  // the tree, or listed twice, is added only once.
  std::unordered_set<std::string> present;
  for (const auto& child : node.Children)
    present.insert(ignoreCase_ ? LowerAscii(child->RawName, TextCodeOfNameCode(codec_.Code()))
                               : child->RawName);
  std::vector<std::string> names;
  for (std::size_t e = 0; e < node.Entries.size(); ++e) {
    const TremoteFileData& entry = node.Entries[e];
    if (entry.Kind != rkDirectory) continue;
    const std::string_view name = entry.Name();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
      continue;  // never a path of its own
    if (hideDot && name.front() == '.') continue;
    const std::string key =
        ignoreCase_ ? LowerAscii(name, TextCodeOfNameCode(codec_.Code())) : std::string(name);
    if (!present.insert(key).second) continue;
    names.emplace_back(name);
  }
  if (!names.empty()) {
    const int first = static_cast<int>(node.Children.size());
    // All new children are reported as one row range appended after the existing ones.
    if (observer_) observer_->BeginInsert(node, first, first + static_cast<int>(names.size()) - 1);
    for (const std::string& name : names) {
      auto child = std::make_unique<TRemoteNode>();
      child->RawName = name;
      child->Caption = codec_.ToDisplay(name);
      child->Parent = &node;
      child->HasButton = true;
      node.Children.push_back(std::move(child));
    }
    if (observer_) observer_->EndInsert();
  }
  const bool button = !node.Children.empty();
  // Changed is sent only when the button actually changes.
  if (node.HasButton != button) {
    node.HasButton = button;
    Changed(node);
  }
}

void TRemoteTree::HideUnlisted() {
  // Leaves first, so that a parent emptied by the pass goes too.
  std::vector<TRemoteNode*> nodes = Nodes();
  // Nodes lists parents before children, so walking it backwards visits children first. A deleted
  // node has no children, so no pointer still to be visited is freed. The root is never deleted.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    TRemoteNode* node = *it;
    if (node->Parent && !node->Listed && node->Children.empty()) DeleteNode(*node);
  }
}

// A depth-first pre-order walk. Children are pushed in reverse so the first child comes off the
// stack first: root{a{c}, b} gives root, a, c, b.
std::vector<TRemoteNode*> TRemoteTree::Nodes() const {
  std::vector<TRemoteNode*> out;
  std::vector<TRemoteNode*> stack{root_.get()};
  while (!stack.empty()) {
    TRemoteNode* node = stack.back();
    stack.pop_back();
    out.push_back(node);
    for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
      stack.push_back(it->get());
  }
  return out;
}

void TRemoteTree::Changed(TRemoteNode& node) {
  if (observer_) observer_->NodeChanged(node);
}

}  // namespace kaminex
