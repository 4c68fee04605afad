#include "textconv/TempName.h"

#include <cerrno>

#include "platform/LocalFile.h"

namespace kaminex {
namespace {

// Far beyond any number of temporary files the program keeps; stops a folder full of
// matching names (or a file system that reports every name as present) from looping forever.
constexpr int kMaxTempNumber = 1000000;

}  // namespace

std::string UniqueTempName(const std::string& base, const std::string& ext) {
  for (int n = 0; n < kMaxTempNumber; ++n) {
    std::string name = base + std::to_string(n) + ext;
    int err = 0;
    // Only the user reads a listing or a converted file on its way.
    if (TLocalFile::CreateNew(name, static_cast<std::uint16_t>(TFileShare::DenyNone), err, 0600))
      return name;
    if (err != EEXIST) return "";
  }
  return "";
}

}  // namespace kaminex
