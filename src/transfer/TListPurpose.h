#pragma once

#include <string>

namespace kaminex {

// Why the remote pane asks for a listing. Refresh and ReOpen are words the session acts on
// and travel in the action string; the rest is what the pane does when the listing arrives,
// kept on the pane's side by the request's id.
struct TListPurpose {
  bool Refresh = false;           // the server's listing even where the tree holds one
  bool ReOpen = false;            // and the listed subdirectories' again, below it
  bool DeleteChildren = false;    // the node's subtree goes before the listing is shown
  bool Select = false;            // the node is shown in the list
  bool SelectIfSelected = false;  // shown again if it is the one shown
  bool Expand = false;            // the node is expanded
  bool ExpandIfExpanded = false;  // expanded again if it was

  bool operator==(const TListPurpose&) const = default;
  // The session's words of the purpose: what its action string says.
  std::string SessionWords() const {
    std::string words;
    if (Refresh) words += "RefreshNodeData ";
    if (ReOpen) words += "ReOpen ";
    return words;
  }
};

// The purposes the pane asks most: a directory to show, and one to show from the server.
inline constexpr TListPurpose kShowDir{.Select = true};
inline constexpr TListPurpose kRefreshAndShow{.Refresh = true, .Select = true};

}  // namespace kaminex
