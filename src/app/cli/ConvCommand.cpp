// kaminex-cli conv: converts a text file between the kanji codes, as the program does after a
// text download or before a text upload.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/cli/CliCommand.h"
#include "platform/LocalFile.h"
#include "textconv/SjisUnicode.h"
#include "textconv/TCodeConv.h"

namespace kaminex::cli {
namespace {

// The words of the options and the values they stand for.
using Words = std::map<std::string, std::uint8_t>;
// Each option is checked against the keys of its table with CLI::IsMember, so the .at() lookups in
// RunConv always find the word they are given. "auto" can only be a source code and "lineend" only
// a target.
const Words kFromWords = {{"auto", kcAuto}, {"sjis", kcSjis}, {"euc", kcEuc},
                          {"jis", kcJis},   {"utf8", kcUtf8}, {"samba", kcSamba}};
const Words kToWords = {{"sjis", kcSjis}, {"euc", kcEuc},     {"jis", kcJis},
                        {"utf8", kcUtf8}, {"samba", kcSamba}, {"lineend", kcLineEndOnly}};
// "auto" is passed to SetLineEnd as 0. Per the --eol help, the line end then follows the target
// code.
const Words kEolWords = {{"auto", 0}, {"crlf", kcCRLF}, {"lf", kcLF}, {"cr", kcCR}};
// These values are TSourceAnswer values held as bytes. The OnAskSourceCode callback casts them
// back.
const Words kAssumeWords = {{"sjis", saFileSjis}, {"euc", saFileEuc}};

// The keys come out in the map's sorted order. They serve as the list of allowed words for
// CLI::IsMember.
std::vector<std::string> Keys(const Words& words) {
  std::vector<std::string> keys;
  for (const auto& w : words)
    keys.push_back(w.first);
  return keys;
}

// from and eol start as "auto". to, src and dst are required options. An empty assume means the
// question is put on the terminal, or left unanswered.
struct ConvArgs {
  std::string from = "auto";
  std::string to;
  std::string eol = "auto";
  bool hanToZen = false;
  std::string assume;
  std::string src;
  std::string dst;
};

// The question on the terminal, with the line shown as read in either code.
TSourceAnswer AskOnTerminal(TCodeConv& sender, const std::string& fileName,
                            const std::string& lineStart) {
  // The program's question text, built with an empty file name. It ends in CR LF, which the
  // two-character cut removes before the terminal's own newline is added.
  std::string question = AskSourceCodeText("");
  question.resize(question.size() - 2);  // without its CR LF
  std::fprintf(stderr, "%s: %s\n", fileName.c_str(), question.c_str());
  // Choice 1 shows the line as TCodeConv reads it in EUC-JP. Choice 2 shows lineStart as the
  // converter passed it.
  std::fprintf(stderr, "  1) %s   %s\n  2) %s   %s\n", SourceAnswerCaption(saFileEuc).c_str(),
               sender.QuestionLine(kcEuc).c_str(), SourceAnswerCaption(saFileSjis).c_str(),
               lineStart.c_str());
  std::string answer;
  // Any other answer repeats the prompt. The end of standard input returns saNone, which leaves
  // the source undecided.
  for (;;) {
    std::fprintf(stderr, "[1/2] ");
    std::fflush(stderr);
    if (!std::getline(std::cin, answer)) return saNone;
    if (answer == "1" || answer == "e" || answer == "euc") return saFileEuc;
    if (answer == "2" || answer == "s" || answer == "sjis") return saFileSjis;
  }
}

int RunConv(const ConvArgs& a) {
  // Paths are the file system's bytes, used as given; only messages show them as text.
  const std::string& src = a.src;
  const std::string& dst = a.dst;
  // The paths are compared as strings, before anything is opened.
  if (src == dst) return UsageError("conv", "SRC and DST are the same path");
  int err = 0;
  // The file is opened only to learn whether it can be read. An error number of 0 is reported as
  // EIO.
  if (!TLocalFile::Open(src, TFileAccess::Read, static_cast<std::uint16_t>(TFileShare::DenyNone),
                        err)) {
    std::fprintf(stderr, "kaminex-cli conv: cannot read %s: %s\n", DisplayText(src).c_str(),
                 std::strerror(err ? err : EIO));
    return 1;
  }

  TCodeConv conv;
  conv.SrcFile = src;
  conv.DstFile = dst;
  conv.FromCode = kFromWords.at(a.from);
  conv.ToCode = kToWords.at(a.to);
  conv.SetLineEnd(kEolWords.at(a.eol));
  conv.HanToZen = a.hanToZen;
  // This is decided once. The callback uses it for every ambiguous line.
  const bool interactive = ::isatty(STDIN_FILENO);
  // --assume answers every ambiguous line the same way without asking. Without it, only a terminal
  // on standard input gets the question, and otherwise saNone is returned. The fourth argument is
  // not used.
  conv.OnAskSourceCode = [&](TCodeConv& sender, const std::string& fileName,
                             const std::string& lineStart, bool) {
    if (!a.assume.empty()) return static_cast<TSourceAnswer>(kAssumeWords.at(a.assume));
    return interactive ? AskOnTerminal(sender, fileName, lineStart) : saNone;
  };
  if (!conv.ConvertFile()) {
    std::fprintf(stderr, "kaminex-cli conv: cannot convert %s to %s: %s\n",
                 DisplayText(src).c_str(), DisplayText(dst).c_str(), std::strerror(conv.FileError));
    return 1;
  }
  // An unanswered question still lets ConvertFile succeed, but DST then holds an unchanged copy.
  // That copy is removed, and the run fails with a hint to use --assume.
  if (conv.SourceUndecided) {
    ::unlink(dst.c_str());  // the unchanged copy written in its place
    std::fprintf(stderr,
                 "kaminex-cli conv: %s: a line reads as Shift_JIS and as EUC-JP alike and "
                 "no answer was given%s; nothing written (use --assume sjis|euc)\n",
                 DisplayText(src).c_str(),
                 interactive ? "" : " (standard input is not a terminal)");
    return 1;
  }
  // The program's log line, with the lines kept unchanged when there are any.
  std::printf("%s\n", conv.ConvertedLogLine(src).c_str());
  return 0;
}

// The options are bound to a shared ConvArgs that the returned runner captures. CLI11 fills the
// fields while parsing, and they stay alive until the runner has run.
CliRunner SetupConv(CLI::App& command) {
  auto a = std::make_shared<ConvArgs>();
  command.add_option("--from", a->from, "the source's code; auto detects it line by line")
      ->check(CLI::IsMember(Keys(kFromWords)));
  command.add_option("--to", a->to, "the target code; lineend converts line ends only")
      ->required()
      ->check(CLI::IsMember(Keys(kToWords)));
  command
      .add_option("--eol", a->eol,
                  "line ends: auto is LF for euc and utf8, CR for jis, CR LF for the others")
      ->check(CLI::IsMember(Keys(kEolWords)));
  command.add_flag("--hankaku-to-zenkaku", a->hanToZen,
                   "widen half-width katakana on the way to euc or jis");
  command
      .add_option("--assume", a->assume,
                  "the answer when a line reads as Shift_JIS and as EUC-JP alike")
      ->check(CLI::IsMember(Keys(kAssumeWords)));
  command.add_option("SRC", a->src, "the file to convert")->required();
  command.add_option("DST", a->dst, "the file to write, replaced when it exists")->required();
  return [a] { return RunConv(*a); };
}

// This runs as a static initialiser, so conv is registered before main parses the command line.
[[maybe_unused]] const bool registered = RegisterCliCommand(
    {"conv", "convert a text file between the kanji codes and line ends", SetupConv});

}  // namespace
}  // namespace kaminex::cli
