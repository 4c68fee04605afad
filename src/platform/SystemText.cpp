#include "platform/SystemText.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace kaminex {
namespace {

// iconv descriptors carry shift state, so each call opens its own; the cost is small
// next to the system call the text is converted for.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~IconvHandle() { iconv_close(cd_); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

std::optional<std::string> Convert(const char* to, const char* from, std::string_view in) {
  if (in.empty()) return std::string();
  IconvHandle cd(to, from);
  std::string out(in.size() * 3 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
      if (errno != E2BIG) return std::nullopt;  // EILSEQ or EINVAL: no form in the other code
      const std::size_t used = out.size() - dstLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
  }
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

std::optional<std::string> SjisToSystem(std::string_view sjis) {
  return Convert("UTF-8", "CP932", sjis);
}

std::optional<std::string> SystemToSjis(std::string_view utf8) {
  return Convert("CP932", "UTF-8", utf8);
}

}  // namespace kaminex
