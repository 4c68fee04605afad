#pragma once

#include <functional>
#include <string>

#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TLogPane.h"

namespace kaminex {

// The protocol log (reStatus), the message log (reLog) and the queue window's pane
// (reStatusSub), with the rules by which a line enters each and the two log files of the
// program directory. The options (MainLogToFile, SubLogToMain) and the flags (Trace) are read
// at every line. A failure while a line is added or written empties that pane; later lines are
// added normally.
class TLogs {
 public:
  TLogs(const TAppOptionsRec& options, const TAppFlagsRec& flags);

  // ftplog.txt and msglog.txt in the program directory, created empty (replacing the last
  // run's); false when either cannot be created.
  bool CreateLogFiles(const std::string& programDir);
  const std::string& ProtocolLogFile() const { return ftpLog_; }
  const std::string& MessageLogFile() const { return msgLog_; }

  // The two rules; a null pane does nothing.
  void AddProtocolLine(const std::string& text, unsigned color, TLogPane* pane);
  void AddMessageLine(const std::string& text, unsigned color, TLogPane* pane);

  // The main window's own messages.
  void MainMessage(const std::string& text, unsigned color = clLogBlack);
  // Messages of the sub-connection: blue in the queue window, and in reLog with SubLogToMain.
  void SubMessage(const std::string& text);
  // The sessions' protocol lines.
  void MainStatusLine(const std::string& text);
  void SubStatusLine(const std::string& text);


  TLogPane reStatus{"reStatus"};
  TLogPane reLog{"reLog"};
  TLogPane reStatusSub{"reStatusSub"};

 private:
  bool AppendToFile(const std::string& path, const std::string& line);
  void Show(TLogPane& pane, const std::string& line, unsigned color, const std::string* file);

  const TAppOptionsRec& options_;
  const TAppFlagsRec& flags_;
  std::string ftpLog_;
  std::string msgLog_;
};

}  // namespace kaminex
