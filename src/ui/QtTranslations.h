#pragma once

class QCoreApplication;

namespace kaminex::ui {

// Qt's own texts (standard buttons, file dialogs) in Japanese like the program's: "キャンセル",
// not "Cancel". False when the system has no Japanese translation of Qt (the texts stay
// English).
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace kaminex::ui
