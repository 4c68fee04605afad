#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kaminex {

// One folder of the local tree. Its subfolders are read when it is first shown expanded, so
// that the tree of a whole file system costs only the folders the user has opened.
struct TLocalFolderNode {
  std::string Name;  // the file system's bytes; "/" for the root
  TLocalFolderNode* Parent = nullptr;
  std::vector<std::unique_ptr<TLocalFolderNode>> Children;  // in name order
  bool Loaded = false;  // Children hold what the folder held when it was last read
};

// Told of every change of the tree, before and after it (the Qt model passes them on).
class TLocalFolderTreeObserver {
 public:
  virtual ~TLocalFolderTreeObserver() = default;
  virtual void NodesAboutToInsert(TLocalFolderNode& parent, int first, int last) {
    (void)parent, (void)first, (void)last;
  }
  virtual void NodesInserted() {}
  virtual void NodesAboutToRemove(TLocalFolderNode& parent, int first, int last) {
    (void)parent, (void)first, (void)last;
  }
  virtual void NodesRemoved() {}
  // Loaded changed: whether the node may have children is known now.
  virtual void NodeChanged(TLocalFolderNode& node) { (void)node; }
};

// The local file system as a tree of folders under "/".
class TLocalFolderTree {
 public:
  TLocalFolderTree();

  void SetObserver(TLocalFolderTreeObserver* observer) { observer_ = observer; }

  TLocalFolderNode& Root() { return *root_; }
  const TLocalFolderNode& Root() const { return *root_; }
  static std::string PathOf(const TLocalFolderNode& node);
  static int RowOf(const TLocalFolderNode& node);
  // Whether node is keep or holds it somewhere below.
  static bool Holds(const TLocalFolderNode& node, const TLocalFolderNode* keep);

  // Reads the node's subfolders again: new ones are added, vanished ones removed, the others
  // keep their nodes (and what is open below them). A node that holds keep is never removed.
  void Load(TLocalFolderNode& node, const TLocalFolderNode* keep = nullptr);
  // The same with the subfolder names read by the caller.
  void SetChildren(TLocalFolderNode& node, std::vector<std::string> names,
                   const TLocalFolderNode* keep = nullptr);
  // The node of a clean absolute path, every folder on the way read when it was not yet; the
  // nodes are made for names that the reading did not find (a folder the user may not list).
  TLocalFolderNode& Reach(const std::string& cleanPath);
  // The folder name was found to be (or no longer be) a subfolder of the loaded node parent.
  void AddChild(TLocalFolderNode& parent, const std::string& name);
  void RemoveChild(TLocalFolderNode& parent, const std::string& name,
                   const TLocalFolderNode* keep = nullptr);
  TLocalFolderNode* ChildNamed(TLocalFolderNode& parent, const std::string& name) const;

 private:
  TLocalFolderTreeObserver& Observer() { return observer_ ? *observer_ : noObserver_; }
  int ChildRow(const TLocalFolderNode& parent, const std::string& name, bool& found) const;
  TLocalFolderNode& Insert(TLocalFolderNode& parent, int row, const std::string& name);
  void RemoveAt(TLocalFolderNode& parent, int row);

  std::unique_ptr<TLocalFolderNode> root_;
  TLocalFolderTreeObserver* observer_ = nullptr;
  TLocalFolderTreeObserver noObserver_;
};

}  // namespace kaminex
