#include "config/TLogs.h"

#include <cstdio>

#include "platform/LocalFile.h"
#include "textconv/MbString.h"

namespace kaminex {
namespace {

const char* const kFullWidthBlank = "　";

class ELogWrite {};

}  // namespace

TLogs::TLogs(const TAppOptionsRec& options, const TAppFlagsRec& flags)
    : options_(options), flags_(flags) {}

bool TLogs::CreateLogFiles(const std::string& programDir) {
  ftpLog_ = programDir + "/ftplog.txt";
  msgLog_ = programDir + "/msglog.txt";
  bool ok = true;
  for (const std::string* path : {&ftpLog_, &msgLog_}) {
    int err = 0;
    ok = TLocalFile::Create(*path, static_cast<std::uint16_t>(TFileShare::DenyNone), err) && ok;
  }
  return ok;
}

bool TLogs::AppendToFile(const std::string& path, const std::string& line) {
  if (path.empty()) return false;
  int err = 0;
  auto file = TLocalFile::Open(path, TFileAccess::ReadWrite,
                               static_cast<std::uint16_t>(TFileShare::DenyNone), err);
  if (!file || file->Seek(0, SEEK_END) < 0) return false;
  const std::string bytes = line + "\r\n";
  return file->Write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
}

void TLogs::Show(TLogPane& pane, const std::string& line, unsigned color, const std::string* file) {
  try {
    pane.Append(line, color);
    if (file && !AppendToFile(*file, line)) throw ELogWrite();
  } catch (...) {
    // The line is lost and the pane starts over; the program goes on.
    pane.Clear();
  }
}

void TLogs::AddProtocolLine(const std::string& text, unsigned color, TLogPane* pane) {
  if (text.empty() || !pane) return;
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (line.empty()) return;
  // A password never reaches the screen or the file.
  if (LowerAscii(line.substr(0, 6)) == "> pass") line = "PASS";
  if (line[0] == '!') {
    if (!flags_.Trace) return;
    line.erase(0, 2);
    color = clLogGreen;
  }
  if (line.size() > 1 && line[0] == '>') line.erase(0, 2);
  if (!line.empty() && line[0] == '<') line[0] = '>';
  const bool toFile = options_.MainLogToFile && pane != &reStatusSub;
  Show(*pane, line, color, toFile ? &ftpLog_ : nullptr);
}

void TLogs::AddMessageLine(const std::string& text, unsigned color, TLogPane* pane) {
  if (!pane || text == "EAccessViolation") return;
  // A positive reply code is no error.
  if (color == clLogRed && !text.empty() && text[0] == '2') return;
  std::string line = text;
  if (!line.empty() && line.back() == '\n') {
    // CR LF and a bare LF alike: only the line end goes, never the last character.
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.insert(0, ">");
  }
  line += kFullWidthBlank;
  Show(*pane, line, color, options_.MainLogToFile ? &msgLog_ : nullptr);
}

void TLogs::MainMessage(const std::string& text, unsigned color) {
  AddMessageLine(text, color, &reLog);
}

void TLogs::SubMessage(const std::string& text) {
  AddMessageLine(text, clLogBlue, &reStatusSub);
  if (options_.SubLogToMain) AddMessageLine(text, clLogBlue, &reLog);
}

void TLogs::MainStatusLine(const std::string& text) {
  AddProtocolLine(text, clLogBlack, &reStatus);
  if (OnMainTraffic) OnMainTraffic(*this);
}

void TLogs::SubStatusLine(const std::string& text) {
  AddProtocolLine(text, clLogBlack, &reStatusSub);
  if (options_.SubLogToMain) AddProtocolLine(text, clLogBlue, &reStatus);
  if (OnSubTraffic) OnSubTraffic(*this);
}

}  // namespace kaminex
