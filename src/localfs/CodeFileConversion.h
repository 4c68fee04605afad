#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "textconv/TCodeConv.h"

namespace kaminex {

// Whether the output is a new file with the target code's prefix, or replaces the source.
enum class TOutName { onNewName = 0, onSameName = 1 };
// Where a new output file goes.
enum class TOutPlace { olSourceFolder = 0, olDocuments = 1 };

// One radio item of the code conversion dialog: its caption, the code kind it sets and, for
// the target codes, the prefix of the output name.
struct TCodeItem {
  const char* Caption;
  std::uint8_t Code;
  const char* Prefix;
};
// "入力コード", "出力コード" and "出力改行コード" in the order shown; UTF-8 comes last in both
// code groups so that item numbers stored by the original keep their meaning.
std::span<const TCodeItem> SourceCodeItems();
std::span<const TCodeItem> TargetCodeItems();
std::span<const TCodeItem> LineEndItems();
// The target item of a local text code (LocalTextCode.h); 0 (SJIS) for any other value.
int TargetItemOfCode(int code);

// What the dialog's controls say, as the conversion takes it.
struct TCodeFileChoices {
  std::uint8_t FromCode = kcAuto;
  std::uint8_t ToCode = kcSjis;
  std::string Prefix = "sjis_";
  std::uint8_t LineEnd = 0;  // 0: by ToCode
  TOutName OutName = TOutName::onNewName;
  TOutPlace OutPlace = TOutPlace::olSourceFolder;
  std::string DocumentsDir;  // the folder of TOutPlace::olDocuments; "" when there is none
  bool HanToZen = false;
};
// Item numbers of the five groups; a number outside its group counts as the first item.
TCodeFileChoices CodeFileChoicesOf(int sourceItem, int targetItem, int lineEndItem, int outNameItem,
                                   int outPlaceItem);

// A file name without the prefix of an earlier conversion: "sjis_", "jis_", "euc_", "utf8_"
// and "_" are each removed once, in that order, when the name (as the previous test left it)
// begins with it.
std::string OutputBaseName(std::string name);

enum class TCodeFileStatus {
  cfConverted,
  cfSameFile,   // the output would be the source itself: nothing done
  cfUndecided,  // a line reads as Shift_JIS and as EUC-JP alike: ask, then call again
  cfFailed,
};

struct TCodeFileResult {
  TCodeFileStatus Status = TCodeFileStatus::cfFailed;
  std::string OutPath;  // the converted file (cfConverted)
  std::string Message;  // the message-log line; an error line with cfFailed
};

// Converts the file at path by the choices. The result is written to a temporary file beside
// its final place and renamed over it only when complete, so neither the source (with
// onSameName) nor an earlier output is ever left half written; the new file keeps the source's
// permissions. answer takes the place of the question for a file that came back cfUndecided
// (conv.QuestionLine tells the line to ask about). Paths are the file system's bytes.
TCodeFileResult ConvertCodeFile(TCodeConv& conv, const std::string& path,
                                const TCodeFileChoices& choices, TSourceAnswer answer = saNone);

// The user's documents folder: `xdg-user-dir DOCUMENTS`, else ~/Documents, else the home folder;
// "" when none of them is an existing folder.
std::string DocumentsFolder();

}  // namespace kaminex
