/*
 * Maps each TActWord to its text in an action string. TextOf indexes a table kept in the enum's
 * order, and Parse sets the bit of every table entry it finds in the string.
 */
#include "session/TActFlags.h"

#include <array>

#include "session/SessionTexts.h"

namespace kaminex {
namespace {

constexpr std::array<std::string_view, static_cast<std::size_t>(TActWord::Count)> kWordTexts = {
    "GetFile",
    "GetDir",
    "PutFile",
    "PutDir",
    "DeleFile",
    "DeleDir",
    "DeleRmd",
    "NoNeedMove",
    "RefreshNodeData",
    "Mirror",
    "ReOpen",
    "FireID",
    "FirePass",
    sessiontext::kGaveUp,
    sessiontext::kKeepFile,
};

}  // namespace

std::string_view TActFlags::TextOf(TActWord word) {
  return kWordTexts[static_cast<std::size_t>(word)];
}

TActFlags TActFlags::Parse(std::string_view actionText) {
  TActFlags flags;
  for (std::size_t i = 0; i < kWordTexts.size(); ++i) {
    // The gave-up word ends in a blank that a stored string may have lost.
    std::string_view word = kWordTexts[i];
    if (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    // A substring test: "Mirror" also sets the flag for "MirrorUp", and any word found inside
    // longer text counts.
    if (actionText.find(word) != std::string_view::npos) flags.Set(static_cast<TActWord>(i));
  }
  return flags;
}

bool TActFlags::IsDeletion() const {
  return Has(TActWord::DeleFile) || Has(TActWord::DeleDir) || Has(TActWord::DeleRmd);
}

}  // namespace kaminex
