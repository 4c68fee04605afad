// libFuzzer target: any bytes as a listing cache file. What loads must be a tree the cache can
// write again, and writing and reading it again must give the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "listing/ListingCache.h"

namespace {

using namespace kaminex;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool HoldsLineEnd(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Every node and entry, field by field, with the node's state.
std::string Dump(const TRemoteTree& tree) {
  std::string out;
  for (const TRemoteNode* node : tree.Nodes()) {
    out += TRemoteTree::NodePath(*node);
    out += node->Expanded ? "|e" : "|-";
    out += node->HasButton ? "b|" : "-|";
    out += node->Listed ? std::to_string(node->Entries.size()) : "-";
    out += '\n';
    for (const auto& e : node->Entries) {
      out += std::to_string(e.Kind);
      for (int f = 0; f < rfFieldCount; ++f) {
        out += '|';
        out += e.Get(static_cast<TremoteField>(f));
      }
      out += '\n';
    }
  }
  return out;
}

void CheckLoaded(const TRemoteTree& tree, const TCacheLoadResult& r, bool onlyTree) {
  Check(r.History.size() <= kCacheHistoryLimit);
  for (const std::string& h : r.History)
    Check(!h.empty() && !HoldsLineEnd(h));
  for (const TRemoteNode* node : tree.Nodes()) {
    Check(TRemoteTree::Level(*node) <= kCacheDepthLimit);
    if (node->Parent) {
      const std::string& name = node->RawName;
      Check(!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
            !HoldsLineEnd(name));
    }
    Check(!onlyTree || !node->Listed);
    for (const auto& e : node->Entries) {
      Check(e.Kind >= rkFile && e.Kind <= rkLink);
      Check(!e.Name().empty() && e.Name() != "." && e.Name() != "..");
      Check(e.Kind == rkLink || e.LinkTo().empty());
      for (int f = 0; f < rfFieldCount; ++f)
        Check(!HoldsLineEnd(e.Get(static_cast<TremoteField>(f))));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool onlyTree = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  TRemoteTree tree;
  const TCacheLoadResult r = LoadListingCacheText(text, tree, {.OnlyTree = onlyTree});
  CheckLoaded(tree, r, onlyTree);
  Check(tree.Nodes().size() <= text.size() / 8 + 2);

  // Written again, it reads back without complaint into the same tree, and writes the same.
  const std::string written = ListingCacheText(tree, r.History, false);
  TRemoteTree again;
  const TCacheLoadResult r2 = LoadListingCacheText(written, again, {});
  Check(r2.Message.empty());
  Check(r2.History == r.History);
  Check(Dump(again) == Dump(tree));
  Check(ListingCacheText(again, r2.History, false) == written);

  // Marking the first listed directory stale unlists it and nothing else.
  for (const TRemoteNode* node : again.Nodes()) {
    if (!node->Listed) continue;
    const std::string path = TRemoteTree::NodePath(*node);
    const auto marked = MarkCacheStaleText(written, path);
    Check(marked.has_value());
    TRemoteTree after;
    Check(LoadListingCacheText(*marked, after, {}).Message.empty());
    Check(after.Nodes().size() == again.Nodes().size());
    Check(ListingFromTree(after, path) == nullptr);
    Check(!MarkCacheStaleText(*marked, path).has_value());
    break;
  }
  // And on the raw bytes it never fails whatever they hold.
  if (tree.Nodes().size() > 1) MarkCacheStaleText(text, TRemoteTree::NodePath(*tree.Nodes()[1]));
  MarkCacheStaleText(text, "/");
  return 0;
}
