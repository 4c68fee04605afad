#pragma once

#include <string>
#include <string_view>

namespace kaminex {

struct TWholeFileWrite {
  // The new file takes the old one's mode and owner (a new file stays 0600).
  bool KeepMode = false;
  // With KeepMode: the old mode without the group's and others' bits, for files that hold
  // secrets (an old 0644 file becomes 0600).
  bool Private = false;
  // The bytes and the folder's entry reach the disk before it returns.
  bool Sync = false;
};

// Writes bytes to a new file beside path, made with mode 0600, and renames it over path, so a
// reader sees the old file or the new one, never half of it. False with errno set on failure;
// the old file stays and no temporary file is left.
bool WriteWholeFile(const std::string& path, std::string_view bytes, TWholeFileWrite how = {});

// Writes all of bytes to fd (interrupted and short writes continued); false with errno set.
bool WriteFully(int fd, std::string_view bytes);

}  // namespace kaminex
