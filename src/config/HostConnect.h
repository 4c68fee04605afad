#pragma once

#include <string>

#include "config/THost.h"
#include "config/THostTree.h"
#include "config/ThostData.h"

namespace kaminex {

// The checks of the manager's "接続" on the current host (nullptr: none): the warning to show,
// or "" when the host can be connected.
std::string CheckConnectHost(const THost* host);

// Fills the prepared record from a registered host for a new connection: the anonymous rule
// (user "anonymous", the mail address as password), the port as a number, the session's own
// fields cleared; the queue entry is carried. The caller also empties the remembered file name
// of a quick-connect path.
void FillHostData(ThostData& data, const THost& host, const std::string& mailAddress);

// The edited settings of the connected host applied to the connection in use: every field but
// the session's own (home directory, Reconnect, Quick, IgnoreCase, the queue entry and the two
// unnamed ones).
void ApplyHostSettings(ThostData& inUse, const THost& host, const std::string& mailAddress);

// The host for "-c": "/group/.../host" walks captions from the top level (empty components
// skipped); any other text is the first host in absolute order with that caption. nullptr
// when nothing matches or the path ends on a group.
THostNode* FindHostByName(const THostTree& tree, const std::string& name);

}  // namespace kaminex
