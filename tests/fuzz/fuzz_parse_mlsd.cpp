// libFuzzer target: any bytes as a machine listing (MLSD).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "listing/MlsdParser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kaminex;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TremoteFileList entries;
  const TMlsdResult result = ParseMlsd(bytes, entries);
  Check(result.Entries == static_cast<int>(entries.size()));
  for (const auto& e : entries) {
    const std::string_view name = e.Name();
    // No entry may lead out of the folder it was listed in.
    Check(!name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos);
    Check(e.Kind >= rkFile && e.Kind <= rkLink);
    Check(e.Size().size() <= 19 || e.Size() == UnknownSize);
  }
  return 0;
}
