/*
 * Moves pane fonts between the stored layout record and the window's five widgets: ApplyStored
 * reads the record into the widgets at start-up, Apply sets one widget and writes its font back,
 * and Current reads a widget's font. Pane numbers index both the widget array and Stored's field
 * table in the same order.
 */
#include "ui/TPaneFonts.h"

#include <QFontDatabase>
#include <QWidget>

#include "ui/QtText.h"

namespace kaminex::ui {

TPaneFonts::TPaneFonts(TMainLayoutRec& layout, const std::array<QWidget*, kPaneCount>& panes)
    : layout_(layout), panes_(panes) {}

TIniFont& TPaneFonts::Stored(std::size_t pane) {
  // Same order as panes_; the pane number is not checked here, so it must be below kPaneCount.
  TIniFont* fonts[kPaneCount] = {&layout_.tvHostFont, &layout_.lvHostFont, &layout_.tvLocalFont,
                                 &layout_.lvLocalFont, &layout_.sbMainFont};
  return *fonts[pane];
}

void TPaneFonts::ApplyStored() {
  for (std::size_t i = 0; i < kPaneCount; ++i) {
    const TIniFont& font = Stored(i);
    if (!panes_[i] || font.Name.empty() || !QFontDatabase::hasFamily(ToQString(font.Name)))
      continue;
    QFont f(ToQString(font.Name));
    // A size of zero or less leaves the family's default size.
    if (font.Size > 0) f.setPointSize(font.Size);
    f.setBold(font.Style & TIniFont::fsBold);
    f.setItalic(font.Style & TIniFont::fsItalic);
    f.setUnderline(font.Style & TIniFont::fsUnderline);
    f.setStrikeOut(font.Style & TIniFont::fsStrikeOut);
    panes_[i]->setFont(f);
  }
}

QFont TPaneFonts::Current(int pane) const {
  if (pane < 0 || pane >= static_cast<int>(kPaneCount) || !panes_[static_cast<std::size_t>(pane)])
    return QFont();
  return panes_[static_cast<std::size_t>(pane)]->font();
}

void TPaneFonts::Apply(int pane, const QFont& font) {
  if (pane < 0 || pane >= static_cast<int>(kPaneCount)) return;
  const auto i = static_cast<std::size_t>(pane);
  if (panes_[i]) panes_[i]->setFont(font);
  TIniFont& stored = Stored(i);
  stored.Name = FromQString(font.family());
  // pointSize is -1 for a pixel-sized font, so the stored size is kept in that case.
  if (font.pointSize() > 0) stored.Size = font.pointSize();
  // Style is rebuilt whole; for example, a bold italic font stores fsBold | fsItalic and clears
  // any earlier underline.
  stored.Style = (font.bold() ? TIniFont::fsBold : 0) | (font.italic() ? TIniFont::fsItalic : 0) |
                 (font.underline() ? TIniFont::fsUnderline : 0) |
                 (font.strikeOut() ? TIniFont::fsStrikeOut : 0);
}

}  // namespace kaminex::ui
