// The options dialog's OK: what new options change at once.
#include "config/EConfigError.h"
#include "config/OptionsStore.h"
#include "transfer/SessionSettings.h"
#include "transfer/TMainController.h"

namespace kaminex {

TOptionChanges TMainController::ApplyOptions(TAppOptionsRec edited) {
  if (edited.lvHostColumnProp.size() < kDefaultHostColumnProp.size()) {
    App.Logs.MainMessage("リスト項目を決定できません", clLogRed);
    edited.lvHostColumnProp = EffectiveHostColumnProp({});
  }
  // Derived by the list whenever it rebuilds its columns; not the dialog's.
  edited.lvHostColumnByPosition = App.Options.lvHostColumnByPosition;
  const TOptionChanges changes = CompareOptions(App.Options, edited);
  App.Options = std::move(edited);
  try {
    SaveOptions(App.Ini, App.Options, App.Flags, App.Layout);
  } catch (const EConfigError& e) {
    App.Logs.MainMessage(e.what(), clLogRed);
  }
  if (changes.KeepAlive) Sessions.StartKeepAlive();
  if (changes.Firewall) {
    for (TSessionRole role : {TSessionRole::Main, TSessionRole::Sub})
      Sessions.Session(role).ApplyFirewall(SessionSettingsOf(Sessions.Host(role), App.Options));
  }
  if (changes.RemoteList) RemotePane.SetFilter(RemotePane.Filter);
  return changes;
}

}  // namespace kaminex
