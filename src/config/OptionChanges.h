#pragma once

#include "config/TAppOptionsRec.h"

namespace kaminex {

// What new options need at once, beyond being stored. Everything else is read where it acts
// (the logs read MainLogToFile and SubLogToMain at every line, a login reads the firewall).
struct TOptionChanges {
  bool KeepAlive = false;   // Noop, UseNoop, NoopCmd: the keep-alive timers restart
  bool Columns = false;     // the remote list's columns are rebuilt
  bool RemoteList = false;  // the remote list is filled again (hiding, grouping, time, index)
  bool Firewall = false;    // the next login goes another way
  bool operator==(const TOptionChanges&) const = default;
};

TOptionChanges CompareOptions(const TAppOptionsRec& before, const TAppOptionsRec& after);

}  // namespace kaminex
