// libFuzzer target: any bytes as a queue file. What loads is whole and holds no password, and
// writing and reading it again gives the same reservations without complaint.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "transfer/TBookQueueFile.h"

namespace {

using namespace kaminex;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TQueueFileLoad loaded = ParseQueueFileText(text);
  Check(loaded.Loaded() <= kQueueFileItemLimit);
  for (const TQueueFileGroup& group : loaded.Groups) {
    Check(!group.Items.empty() && !group.Host.Host.empty() && group.Host.Pass.empty());
    for (const TBookListItemData& item : group.Items) {
      Check(IsBookKind(item.Kind) && item.Records.size() <= kQueueFileRecordLimit);
      for (const TActRecPtr& rec : item.Records)
        Check(rec != nullptr && rec->Password.empty() && rec->SocksPassword.empty());
    }
  }
  // What loaded writes and reads back to the same text, without complaint.
  const std::string written = QueueFileText(loaded.Groups);
  const TQueueFileLoad again = ParseQueueFileText(written);
  Check(again.Message.empty());
  Check(again.Loaded() == loaded.Loaded());
  Check(QueueFileText(again.Groups) == written);
  return 0;
}
