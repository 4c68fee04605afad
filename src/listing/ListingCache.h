#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/TRemoteTree.h"
#include "listing/TremoteFileData.h"

namespace kaminex {

// The listing cache: the remote tree with its listings, expanded state and remote path
// history, kept in a text file per host and user between connections.
//
// File format, one value per line, lines ended by CR LF (LF alone is read too):
//   "151"; the number of history lines (0 to 12) and the lines, newest first; then a block
//   for every node in pre-order, root first: the node's path in the server's bytes ("/" for
//   the root), "e,v" (expanded, all ancestors expanded; "1" or "0" each), the number of
//   entries (-1 for a node never listed, and for every node when only the tree is kept),
//   then 8 lines per entry: Name (a link's "Name -> LinkTo"), Size, Date, Attr, Owner, Group,
//   Ext, Kind.
//
// The file is data from disk: reading never throws, never allocates for a count it has not
// seen the lines of, and keeps what it could read. A line longer than the line limit, or with
// a CR inside, is never a value: a listing holding one is dropped, a node path is passed over
// with its block. A listing is cached whole or not at all, so the tree never answers a listing
// request with part of a directory. Node paths are normalised ("", "." and ".." components;
// ".." stops at the root), a path that names a node a second time is passed over, and missing
// parents are made only as far as the file's size allows (a few bytes per node).

inline constexpr int kCacheVersion = 151;
// Versions up to this one have no history block.
inline constexpr int kCacheVersionWithoutHistory = 150;
inline constexpr std::size_t kCacheHistoryLimit = 12;
// Longer lines are never written, and are skipped when read.
inline constexpr std::size_t kCacheLineLimit = 64 * 1024;
// Deeper nodes are never written, and are skipped when read.
inline constexpr int kCacheDepthLimit = 512;

// programDir + "/" + user without ":" + "@" + host + ".cch". A "/" or NUL byte of user or host
// is written as "%2F" or "%00", so the name always stays one file inside programDir.
std::string CacheFileName(std::string_view programDir, std::string_view user,
                          std::string_view host);
// The same name with ".txt" in place of ".cch": the older form of the file.
std::string OlderCacheFileName(std::string_view cacheFileName);

struct TCacheResult {
  bool Ok = true;
  std::string Message;  // one log line when !Ok
};

// The file's text for this tree and history (newest first; empty entries left out, at most
// 12). Nodes whose path cannot be a line of the file (CR or LF in it, longer than the line
// limit, deeper than the depth limit, a name "", "." or ".." or holding "/") are left out with
// everything below them; a listing with an entry that cannot be written is kept as never
// listed.
std::string ListingCacheText(const TRemoteTree& tree, const std::vector<std::string>& history,
                             bool onlyTree);

struct TCacheSaveOptions {
  bool SaveCache = true;  // off: the file is removed and nothing is written
  bool OnlyTree = false;  // no listings, only the nodes
};

// Writes the file in one piece (a temporary file beside it, renamed over it), so that the file
// is always either the old cache or the new one; a cache that could not be written is removed
// rather than left stale.
TCacheResult SaveListingCache(const std::string& fileName, const TRemoteTree& tree,
                              const std::vector<std::string>& history,
                              const TCacheSaveOptions& options);

struct TCacheLoadOptions {
  std::string HostCaption{};  // the root's caption
  bool SaveCache = true;      // off: the tree gets only its root
  bool OnlyTree = false;      // the listings read are dropped
  // The start directory: HostDir, or the home directory when HostDir is empty; a relative
  // HostDir is joined to the home directory.
  std::string HostDir{};
  std::string HomeDir{};
};

struct TCacheLoadResult {
  // A cache was read: the caller replaces the remote path history by History.
  bool Read = false;
  std::vector<std::string> History;  // newest first
  // The node of the start directory when the cache holds its listing (to be selected).
  TRemoteNode* StartNode = nullptr;
  std::size_t Nodes = 0;    // node blocks taken
  std::size_t Entries = 0;  // entries taken onto nodes
  // "" or one log line: the file could not be opened, or the first damage found (line number
  // and what was wrong) and how many more places were passed over.
  std::string Message;
};

// Resets the tree (root captioned HostCaption) and rebuilds it from the cache file. First an
// older ".txt" file of the same name, when there is one, replaces the ".cch" file. Entries are
// set through TRemoteTree::SetEntries and nodes added through AddChild; the expanded state
// and expand buttons are set on the nodes directly, so a view refreshes itself afterwards.
TCacheLoadResult LoadListingCache(const std::string& fileName, TRemoteTree& tree,
                                  const TCacheLoadOptions& options);
// The same from the file's bytes.
TCacheLoadResult LoadListingCacheText(std::string_view text, TRemoteTree& tree,
                                      const TCacheLoadOptions& options);

// Marks the cached listing of one directory stale: its entries are removed from the file and
// its count becomes -1, so the next connection lists it from the server. Nothing is written
// when the file is missing, the directory is not in it, or it has no listing there. Only node
// paths are compared (after normalising), never entry lines.
TCacheResult MarkCacheStale(const std::string& fileName, std::string_view path);
// The file's new text, or nullopt when nothing changes.
std::optional<std::string> MarkCacheStaleText(std::string_view text, std::string_view path);

// The start directory rule: HostDir; the home directory when HostDir is empty; a HostDir not
// beginning with "/" joined to the home directory.
std::string CacheStartDir(std::string_view hostDir, std::string_view homeDir);
// Its node when the tree holds its listing, else nullptr.
TRemoteNode* CacheStartNode(const TRemoteTree& tree, std::string_view hostDir,
                            std::string_view homeDir);

// The listing the tree holds for path (to answer a listing request without the server), or
// nullptr when there is no node or it was never listed.
const TremoteFileList* ListingFromTree(const TRemoteTree& tree, std::string_view path);

}  // namespace kaminex
