// What the kernel holds of a file's data in the page cache: how much of a range is still to be
// written to the disk. Reads the page flags through /proc (root only).
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace kaminex::test {

// Bytes of [offset, offset + length) in pages that are dirty or being written back; -1 when
// this cannot be seen here (no root, no /proc/kpageflags). The range must be in the cache.
inline std::int64_t UnwrittenBytes(const std::string& path, std::int64_t offset,
                                   std::int64_t length) {
  constexpr std::uint64_t kPresent = 1ULL << 63, kPfnMask = (1ULL << 55) - 1;
  constexpr std::uint64_t kDirty = 1ULL << 4, kWriteback = 1ULL << 8;
  const long page = ::sysconf(_SC_PAGESIZE);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  const int flags = ::open("/proc/kpageflags", O_RDONLY | O_CLOEXEC);
  void* map = fd < 0 ? MAP_FAILED : ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, offset);
  std::int64_t unwritten = pagemap < 0 || flags < 0 || map == MAP_FAILED ? -1 : 0;
  for (std::int64_t at = 0; unwritten >= 0 && at < length; at += page) {
    const volatile char touch = static_cast<const char*>(map)[at];
    (void)touch;
    std::uint64_t entry = 0, bits = 0;
    const off_t slot = (reinterpret_cast<std::uintptr_t>(map) + at) / page * 8;
    if (::pread(pagemap, &entry, 8, slot) != 8 || !(entry & kPresent) || (entry & kPfnMask) == 0 ||
        ::pread(flags, &bits, 8, (entry & kPfnMask) * 8) != 8) {
      unwritten = -1;
    } else if (bits & (kDirty | kWriteback)) {
      unwritten += page;
    }
  }
  if (map != MAP_FAILED) ::munmap(map, length);
  for (int f : {fd, pagemap, flags})
    if (f >= 0) ::close(f);
  return unwritten;
}

}  // namespace kaminex::test
