// The queue file: reservations left at the last close come back in "未処理".
#include "config/HostConnect.h"
#include "transfer/TBookQueueFile.h"
#include "transfer/TMainController.h"

namespace kaminex {
namespace {

// The password of the registered host the reservations were made for, so that they can log
// in without a prompt (the file keeps none).
void TakeRegisteredPassword(ThostData& host, const THostTree& hosts,
                            const std::string& mailAddress) {
  for (const THostNode* node : hosts.Nodes()) {
    if (node->IsGroup) continue;
    ThostData registered;
    FillHostData(registered, node->Host, mailAddress);
    if (registered.HostName == host.HostName && registered.Host == host.Host &&
        registered.Port == host.Port && registered.User == host.User) {
      host.Pass = registered.Pass;
      return;
    }
  }
}

}  // namespace

void TMainController::LoadQueue() {
  TQueueFileLoad loaded = LoadQueueFile(QueueFileName(App.Ini.FileName()));
  if (const std::size_t count = loaded.Loaded(); count > 0) {
    for (TQueueFileGroup& group : loaded.Groups) {
      TakeRegisteredPassword(group.Host, App.Hosts, App.Options.MailAddress);
      Queue.RestoreUnprocessed(group.Host, std::move(group.Items));
    }
    App.Logs.MainMessage("前回の予約を読み込みました： " + std::to_string(count) + "件");
  }
  if (!loaded.Message.empty()) App.Logs.MainMessage(loaded.Message, clLogRed);
}

void TMainController::SaveQueue() {
  const TQueueFileSave saved = SaveQueueFile(QueueFileName(App.Ini.FileName()), Queue, Sessions);
  if (!saved.Ok) App.Logs.MainMessage("予約を保存できません： " + saved.Error, clLogRed);
}

}  // namespace kaminex
