// kaminex-cli conv: converts a text file between the kanji codes, as the program does after a
// text download or before a text upload.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/CliCommand.h"
#include "platform/LocalFile.h"
#include "platform/SystemText.h"
#include "textconv/TCodeConv.h"

namespace kaminex::cli {
namespace {

constexpr const char* kUsage =
    "conv --from auto|sjis|euc|jis|samba --to sjis|euc|jis|samba|lineend "
    "[--eol auto|crlf|lf|cr] [--hankaku-to-zenkaku] [--assume sjis|euc] SRC DST";

struct ConvArgs {
  std::uint8_t from = kcAuto;
  std::optional<std::uint8_t> to;
  std::uint8_t lineEnd = 0;
  bool hanToZen = false;
  TSourceAnswer assume = saNone;
  std::vector<std::string> paths;
};

struct Word {
  const char* text;
  std::uint8_t value;
};

std::optional<std::uint8_t> Lookup(const std::string& text, std::initializer_list<Word> words) {
  for (const auto& w : words)
    if (text == w.text) return w.value;
  return std::nullopt;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "kaminex-cli conv: %s\nusage: kaminex-cli %s\n", message.c_str(), kUsage);
  return 2;
}

// Returns 0 when parsed, else the exit status after a message.
int ParseArgs(const std::vector<std::string>& args, ConvArgs& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (a == "--hankaku-to-zenkaku") {
      out.hanToZen = true;
    } else if (a == "--from" || a == "--to" || a == "--eol" || a == "--assume") {
      const std::string* v = value();
      if (!v) return UsageError(a + " needs a value");
      std::optional<std::uint8_t> kind;
      if (a == "--from") {
        kind = Lookup(*v, {{"auto", kcAuto},
                           {"sjis", kcSjis},
                           {"euc", kcEuc},
                           {"jis", kcJis},
                           {"samba", kcSamba}});
        if (kind) out.from = *kind;
      } else if (a == "--to") {
        kind = Lookup(*v, {{"sjis", kcSjis},
                           {"euc", kcEuc},
                           {"jis", kcJis},
                           {"samba", kcSamba},
                           {"lineend", kcLineEndOnly}});
        out.to = kind;
      } else if (a == "--eol") {
        kind = Lookup(*v, {{"auto", 0}, {"crlf", kcCRLF}, {"lf", kcLF}, {"cr", kcCR}});
        if (kind) out.lineEnd = *kind;
      } else {
        kind = Lookup(*v, {{"sjis", saFileSjis}, {"euc", saFileEuc}});
        if (kind) out.assume = static_cast<TSourceAnswer>(*kind);
      }
      if (!kind) return UsageError("unknown value '" + *v + "' for " + a);
    } else if (a.size() > 1 && a[0] == '-' && a != "--") {
      return UsageError("unknown option '" + a + "'");
    } else {
      if (a == "--") {
        out.paths.insert(out.paths.end(), args.begin() + static_cast<long>(i) + 1, args.end());
        break;
      }
      out.paths.push_back(a);
    }
  }
  if (!out.to) return UsageError("--to is required");
  if (out.paths.size() != 2) return UsageError("expected SRC and DST");
  return 0;
}

std::string ToTerminal(const std::string& sjis) {
  return SjisToSystem(sjis).value_or("(" + std::to_string(sjis.size()) + " bytes)");
}

// The question on the terminal, with the line shown as read in either code.
TSourceAnswer AskOnTerminal(TCodeConv& sender, const std::string& fileName,
                            const std::string& lineStart) {
  std::string asEuc = lineStart;
  TCodeConv reader;
  ConvText(reader, asEuc, kcEuc, kcSjis);
  std::string question = AskSourceCodeText("");
  question.resize(question.size() - 2);  // without its CR LF
  std::fprintf(stderr, "%s: %s\n", ToTerminal(fileName).c_str(), ToTerminal(question).c_str());
  std::fprintf(stderr, "  1) %s   %s\n  2) %s   %s\n",
               ToTerminal(SourceAnswerCaption(saFileEuc)).c_str(), ToTerminal(asEuc).c_str(),
               ToTerminal(SourceAnswerCaption(saFileSjis)).c_str(), ToTerminal(lineStart).c_str());
  (void)sender;
  std::string answer;
  for (;;) {
    std::fprintf(stderr, "[1/2] ");
    std::fflush(stderr);
    if (!std::getline(std::cin, answer)) return saNone;
    if (answer == "1" || answer == "e" || answer == "euc") return saFileEuc;
    if (answer == "2" || answer == "s" || answer == "sjis") return saFileSjis;
  }
}

int RunConv(const std::vector<std::string>& args) {
  ConvArgs a;
  if (const int rc = ParseArgs(args, a)) return rc;
  const std::string& srcArg = a.paths[0];
  const std::string& dstArg = a.paths[1];
  const auto src = SystemToSjis(srcArg);
  const auto dst = SystemToSjis(dstArg);
  if (!src || !dst) {
    std::fprintf(stderr, "kaminex-cli conv: %s has no Shift_JIS form\n",
                 (!src ? srcArg : dstArg).c_str());
    return 1;
  }
  if (*src == *dst) return UsageError("SRC and DST are the same path");
  int err = 0;
  if (!TLocalFile::Open(*src, TFileAccess::Read, static_cast<std::uint16_t>(TFileShare::DenyNone),
                        err)) {
    std::fprintf(stderr, "kaminex-cli conv: cannot read %s: %s\n", srcArg.c_str(),
                 std::strerror(err ? err : EIO));
    return 1;
  }

  TCodeConv conv;
  conv.SrcFile = *src;
  conv.DstFile = *dst;
  conv.FromCode = a.from;
  conv.ToCode = *a.to;
  conv.SetLineEnd(a.lineEnd);
  conv.HanToZen = a.hanToZen;
  const bool interactive = ::isatty(STDIN_FILENO);
  conv.OnAskSourceCode = [&](TCodeConv& sender, const std::string& fileName,
                             const std::string& lineStart, bool) {
    if (a.assume != saNone) return a.assume;
    return interactive ? AskOnTerminal(sender, fileName, lineStart) : saNone;
  };
  if (!conv.ConvertFile()) {
    std::fprintf(stderr, "kaminex-cli conv: cannot convert %s to %s: %s\n", srcArg.c_str(),
                 dstArg.c_str(), std::strerror(conv.FileError));
    return 1;
  }
  if (conv.SourceUndecided) {
    ::unlink(dstArg.c_str());  // the unchanged copy written in its place
    std::fprintf(stderr,
                 "kaminex-cli conv: %s: a line reads as Shift_JIS and as EUC-JP alike and "
                 "no answer was given%s; nothing written (use --assume sjis|euc)\n",
                 srcArg.c_str(), interactive ? "" : " (standard input is not a terminal)");
    return 1;
  }
  // The program's log line: "変換: " path " →" target.
  const std::string line = "変換: " + *src + " →" + conv.ToName;
  std::printf("%s\n", ToTerminal(line).c_str());
  return 0;
}

[[maybe_unused]] const bool registered = RegisterCliCommand({"conv", kUsage, RunConv});

}  // namespace
}  // namespace kaminex::cli
