/*
 * Compares two option sets and flags which groups of changes need action at once: the keep-alive
 * timers, the remote list's columns and contents, and the firewall login.
 */
#include "config/OptionChanges.h"

#include "config/HostColumns.h"

namespace kaminex {

TOptionChanges CompareOptions(const TAppOptionsRec& a, const TAppOptionsRec& b) {
  TOptionChanges c;
  c.KeepAlive = a.Noop != b.Noop || a.UseNoop != b.UseNoop || a.NoopCmd != b.NoopCmd;
  // Compared as the list shows them: items that read the same are no change.
  c.Columns = HostColumnsOf(a.lvHostColumnProp) != HostColumnsOf(b.lvHostColumnProp);
  // A column change always implies a refill, so Columns true makes RemoteList true.
  c.RemoteList = c.Columns || a.Disp != b.Disp || a.GatherDir != b.GatherDir ||
                 a.GatherMode != b.GatherMode || a.ListOnTime != b.ListOnTime ||
                 a.LvHostExpCompati != b.LvHostExpCompati || a.LvHostModeIcon != b.LvHostModeIcon ||
                 a.IndexFileOperation != b.IndexFileOperation || a.IndexFiles != b.IndexFiles;
  c.Firewall = a.FireType != b.FireType || a.FireHost != b.FireHost || a.FirePort != b.FirePort ||
               a.FireID != b.FireID || a.FirePass != b.FirePass;
  return c;
}

}  // namespace kaminex
