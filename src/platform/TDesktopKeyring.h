#pragma once

#include <memory>

#include "platform/TSecretStore.h"

namespace kaminex {

// How long one call to the desktop keyring may take before it counts as refused.
inline constexpr int kKeyringTimeoutMs = 3000;

// The freedesktop Secret Service through libsecret when the session bus has it (its name
// owned or activatable), else null: the items in its default collection. A locked keyring is never
// unlocked from here (that would need a prompt window, and would block): it answers
// TResult::Locked.
std::unique_ptr<TSecretStore> OpenDesktopKeyringService();

}  // namespace kaminex
