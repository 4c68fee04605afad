// Listing parser benchmark.
//   bench_listing generate LINES FILE   writes a UNIX ls -l listing of LINES entries
//   bench_listing measure FILE [RUNS]   parses it RUNS times; prints speed and memory
// Memory is counted by replacing the global allocation functions: the bytes the entry list
// holds after a parse, less the entries' own text, divided by the number of entries.
#include <malloc.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "listing/ListingParser.h"

namespace {

std::uint64_t gAllocCalls = 0;
std::int64_t gLiveBytes = 0;  // usable bytes of live blocks, chunk rounding included

}  // namespace

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  ++gAllocCalls;
  gLiveBytes += static_cast<std::int64_t>(malloc_usable_size(p));
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  gLiveBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
void* operator new[](std::size_t n) {
  return operator new(n);
}
void operator delete[](void* p) noexcept {
  operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  operator delete(p);
}

namespace {

using namespace kaminex;

std::uint64_t gSeed = 88172645463325252ull;
std::uint64_t Next() {
  gSeed ^= gSeed << 13;
  gSeed ^= gSeed >> 7;
  gSeed ^= gSeed << 17;
  return gSeed;
}

// A listing as vsftpd and GNU ls write it: files, directories and links, names with blanks,
// dates with a time of day or a year, sizes up to beyond 4 GiB.
int Generate(long lines, const char* path) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* exts[] = {"txt", "tar.gz", "jpg", "c", "html", "iso", "log", "pdf"};
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::perror(path);
    return 1;
  }
  std::fprintf(f, "total %ld\r\n", lines * 4);
  for (long i = 0; i < lines; ++i) {
    const unsigned kind = Next() % 10;
    const char* attr = kind < 7 ? "-rw-r--r--" : kind < 9 ? "drwxr-xr-x" : "lrwxrwxrwx";
    const std::uint64_t size =
        kind == 7 || kind == 8 ? 4096 : Next() % (Next() % 7 == 0 ? 8000000000ull : 200000ull);
    const char* month = months[Next() % 12];
    const unsigned day = 1 + Next() % 28;
    char when[16];
    if (Next() % 3 == 0) {
      std::snprintf(when, sizeof when, " %4u", 1995 + static_cast<unsigned>(Next() % 30));
    } else {
      std::snprintf(when, sizeof when, "%02u:%02u", static_cast<unsigned>(Next() % 24),
                    static_cast<unsigned>(Next() % 60));
    }
    char name[64];
    if (kind >= 7 && kind < 9) {
      std::snprintf(name, sizeof name, "dir%06ld", i);
    } else if (Next() % 10 == 0) {
      std::snprintf(name, sizeof name, "my file %06ld.%s", i, exts[Next() % 8]);
    } else {
      std::snprintf(name, sizeof name, "file_%06ld.%s", i, exts[Next() % 8]);
    }
    std::fprintf(f, "%s %4u user%-4u group%-3u %12" PRIu64 " %s %2u %s %s", attr,
                 static_cast<unsigned>(1 + Next() % 30), static_cast<unsigned>(Next() % 50),
                 static_cast<unsigned>(Next() % 20), size, month, day, when, name);
    if (kind == 9) std::fprintf(f, " -> ../target/%s", name);
    std::fputs("\r\n", f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

std::size_t TextBytes(const TremoteFileData& e) {
  std::size_t n = 0;
  for (int f = 0; f < rfFieldCount; ++f)
    n += e.Get(static_cast<TremoteField>(f)).size();
  return n;
}

long VmRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

int Measure(const char* path, int runs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::perror(path);
    return 1;
  }
  const std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  long lines = 0;
  for (char c : listing)
    lines += c == '\n';
  // A parse in mid-June: the generated dates fall on both sides of the year-guess limit.
  TDateTime june = 0;
  TryEncodeDateTime(2026, 6, 15, 12, 0, 0, june);
  const TListingClock clock{2026, YearGuessLimitFrom(june)};

  double best = 1e9;
  std::size_t count = 0;
  for (int r = 0; r < runs; ++r) {
    TremoteFileList entries;
    const auto t0 = std::chrono::steady_clock::now();
    ParseListing(listing, clock, entries);
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    count = entries.size();
  }

  // Memory of one parse's result, measured on its own.
  malloc_trim(0);
  const long rssBefore = VmRssKiB();
  const std::int64_t liveBefore = gLiveBytes;
  const std::uint64_t callsBefore = gAllocCalls;
  auto* entries = new TremoteFileList;
  ParseListing(listing, clock, *entries);
  const std::int64_t held =
      gLiveBytes - liveBefore - static_cast<std::int64_t>(malloc_usable_size(entries));
  const std::uint64_t calls = gAllocCalls - callsBefore - 1;
  const long rssAfter = VmRssKiB();
  std::size_t text = 0;
  for (const auto& e : *entries)
    text += TextBytes(e);
  const double n = static_cast<double>(entries->size());

  std::printf("listing:            %s (%ld lines, %.1f MB)\n", path, lines, listing.size() / 1e6);
  std::printf("entries:            %zu\n", count);
  std::printf("parse time (best of %d): %.3f s\n", runs, best);
  std::printf("lines per second:   %.0f\n", lines / best);
  std::printf("MB per second:      %.1f\n", listing.size() / 1e6 / best);
  std::printf("entry record:       %zu bytes\n", sizeof(TremoteFileData));
  std::printf("held after parse:   %.1f MB (entries' text %.1f MB)\n", held / 1e6, text / 1e6);
  std::printf("bytes per entry beyond its text: %.1f (allocations per entry %.2f)\n",
              (static_cast<double>(held) - static_cast<double>(text)) / n, calls / n);
  std::printf("VmRSS growth:       %.1f MB (%.1f bytes per entry beyond text)\n",
              (rssAfter - rssBefore) / 1024.0,
              ((rssAfter - rssBefore) * 1024.0 - static_cast<double>(text)) / n);
  delete entries;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "generate") == 0) {
    return Generate(std::strtol(argv[2], nullptr, 10), argv[3]);
  }
  if (argc >= 3 && std::strcmp(argv[1], "measure") == 0) {
    return Measure(argv[2], argc >= 4 ? std::atoi(argv[3]) : 5);
  }
  std::fprintf(stderr,
               "usage: bench_listing generate LINES FILE\n"
               "       bench_listing measure FILE [RUNS]\n");
  return 2;
}
