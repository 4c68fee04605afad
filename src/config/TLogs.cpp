#include "config/TLogs.h"

#include <cstdio>

#include "platform/LocalFile.h"
#include "textconv/MbString.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

const char* const kFullWidthBlank = "　";

class ELogWrite {};

// The panes and the files hold UTF-8: a byte that is not (a server's name in its own code, say)
// shows as "\xNN". Control characters stay, as the lines are the program's and the server's.
std::string AsUtf8Text(const std::string& text) {
  if (IsValidUtf8(text)) return text;
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t n = Utf8CharLength(rest);
    if (n) {
      out.append(rest.substr(0, n));
      rest.remove_prefix(n);
      continue;
    }
    const auto b = static_cast<unsigned char>(rest.front());
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 0xF];
    rest.remove_prefix(1);
  }
  return out;
}

// Removes the first two characters (not bytes); a byte that is no UTF-8 counts as one.
void EraseTwoCharacters(std::string& line) {
  std::size_t end = 0;
  for (int i = 0; i < 2 && end < line.size(); ++i) {
    const std::size_t n = Utf8CharLength(std::string_view(line).substr(end));
    end += n ? n : 1;
  }
  line.erase(0, end);
}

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
    EraseTwoCharacters(line);
    color = clLogGreen;
  }
  if (line.size() > 1 && line[0] == '>') EraseTwoCharacters(line);
  if (!line.empty() && line[0] == '<') line[0] = '>';
  const bool toFile = options_.MainLogToFile && pane != &reStatusSub;
  Show(*pane, AsUtf8Text(line), color, toFile ? &ftpLog_ : nullptr);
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
  line = AsUtf8Text(line) + kFullWidthBlank;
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
}

void TLogs::SubStatusLine(const std::string& text) {
  AddProtocolLine(text, clLogBlack, &reStatusSub);
  if (options_.SubLogToMain) AddProtocolLine(text, clLogBlue, &reStatus);
}

}  // namespace kaminex
