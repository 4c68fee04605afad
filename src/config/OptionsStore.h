#pragma once

#include <functional>

#include "config/IniFileCode.h"
#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TIniGT.h"
#include "config/TMainLayoutRec.h"

namespace kaminex {

// The format this program writes (UTF-8); older files are converted while they are read.
constexpr int kIniVersion = kUtf8IniVersion;

// Reads the options, the flags kept in the file and the main window's layout, in the program's
// start-up order, applying the conversions of older files and the fixes after reading
// (an empty TextEditor, a SendTemp that is no folder, values outside their ranges).
// afterLocalSort runs right after the local sort settings are read (the local pane opens its
// start folder there). Returns the IniVersion read (100 when missing). Fonts start from the
// layout's current fonts; everything else starts from its default.
int LoadOptions(const TIniGT& ini, TAppOptionsRec& options, TAppFlagsRec& flags,
                TMainLayoutRec& layout, const std::function<void()>& afterLocalSort = {});

// Whether the file holds the main window's size (older files' sizes are not used): the first
// start fits the window to the screen instead.
bool WindowSizeStored(const TIniGT& ini);

// Writes IniVersion kIniVersion and every key in the order of loading. FirePass is stored
// scrambled, and empty unless SaveFirePass is set. Throws EConfigError when the file cannot be
// written or FirePass holds a character the scrambling cannot encode (nothing is written in that
// case).
void SaveOptions(TIniGT& ini, const TAppOptionsRec& options, const TAppFlagsRec& flags,
                 const TMainLayoutRec& layout);

}  // namespace kaminex
