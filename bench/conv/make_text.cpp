// Writes SIZE bytes of mixed Japanese text in Shift_JIS with CR LF line ends: mostly kanji
// and hiragana, with ASCII words, katakana, half-width katakana and punctuation, in lines
// of 20 to 120 bytes. The same seed always gives the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

std::string Pair(int row, int cell) {
  const int j1 = row + 0x20, j2 = cell + 0x20;
  const int s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
  const int s2 = j2 + (j1 % 2 ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
  return {static_cast<char>(s1), static_cast<char>(s2)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kx_bench_conv_text SIZE_MB OUTPUT\n");
    return 2;
  }
  const std::uint64_t size = std::strtoull(argv[1], nullptr, 10) << 20;
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  std::mt19937 rng(20240601);
  const char* words[] = {"FTP", "server", "file.txt", "2024/06/01", "12:34", "OK", "-rw-r--r--"};
  std::string buf;
  std::uint64_t written = 0;
  while (written < size) {
    std::string line;
    const std::size_t length = 20 + rng() % 100;
    while (line.size() < length) {
      const unsigned pick = rng() % 100;
      if (pick < 45) {
        line += Pair(16 + rng() % 31, 1 + rng() % 94);  // level-1 kanji (rows 16-46 are full)
      } else if (pick < 70) {
        line += Pair(4, 1 + rng() % 83);  // hiragana
      } else if (pick < 78) {
        line += Pair(5, 1 + rng() % 86);  // katakana
      } else if (pick < 82) {
        line += Pair(1, 1 + rng() % 10);  // punctuation
      } else if (pick < 86) {
        line += static_cast<char>(0xA6 + rng() % 56);  // half-width katakana
      } else {
        line += words[rng() % 7];
        line += ' ';
      }
    }
    line += "\r\n";
    buf += line;
    written += line.size();
    if (buf.size() > (1 << 20)) {
      std::fwrite(buf.data(), 1, buf.size(), out);
      buf.clear();
    }
  }
  std::fwrite(buf.data(), 1, buf.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
