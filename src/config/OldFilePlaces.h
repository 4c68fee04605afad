#pragma once

#include <string>
#include <vector>

#include "config/TAppParamsRec.h"

namespace kaminex {

// Older versions kept the listing caches and the logs in the configuration folder. Moves them
// once to the cache and state folders (when these are set apart) and returns a message for each
// file that could not be moved; a file already at the new place is left where it is.
std::vector<std::string> MoveFilesToTheirPlaces(const TAppParamsRec& params);

}  // namespace kaminex
