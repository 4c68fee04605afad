#include "config/TFtpAddress.h"

#include <cctype>

#include "textconv/PercentCode.h"

namespace kaminex {
namespace {

constexpr std::string_view kScheme = "ftp://";
constexpr std::string_view kTlsScheme = "ftps://";

// NUL, CR and LF would end or split the command line they are sent in.
bool BreaksCommandLine(std::string_view bytes) {
  // The view is built with length 3 so that the NUL belongs to the set; a plain literal would stop
  // at it.
  return bytes.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

bool StartsWithScheme(std::string_view text, std::string_view scheme = kScheme) {
  if (text.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return false;
  return true;
}

bool IsHostByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up pass, so non-ASCII host names are accepted as they are.
  return std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || u >= 0x80;
}

bool IsIpv6Byte(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

std::optional<int> PortNumber(std::string_view text) {
  // At most five digits keep the value within int before the range check: "021" gives 21, while
  // "0" and "65536" fail.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

// ";type=X" at the end of the path (RFC 1738), as curl takes it.
char TakeTypeCode(std::string& rawPath) {
  // The code must be the very last byte, after ";type=". For "/f.txt;type=i" (13 bytes), at = 6,
  // the tail is ";type=", the code is 'i', and the path becomes "/f.txt". Any other letter returns
  // '?' and leaves the path as it was.
  const std::size_t at = rawPath.size() >= 7 ? rawPath.size() - 7 : std::string::npos;
  if (at == std::string::npos) return 0;
  std::string tail = rawPath.substr(at, 6);
  for (char& c : tail)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tail != ";type=") return 0;
  const char code = static_cast<char>(std::tolower(static_cast<unsigned char>(rawPath.back())));
  if (code != 'a' && code != 'i' && code != 'd') return '?';
  rawPath.erase(at);
  return code;
}

}  // namespace

std::string TFtpAddress::LoginPath() const {
  // Path as ParseFtpAddress sets it begins with the "/" that ends the host, so that byte is
  // dropped; a second "/" right after it marks an absolute path and is kept. For example,
  // "//pub//x/" gives "/pub/x/" and "/pub" gives "pub".
  if (Path.empty()) return "";
  const std::string_view rest = std::string_view(Path).substr(1);
  std::string out;
  if (!rest.empty() && rest.front() == '/') out = "/";
  bool slash = false;
  for (char c : rest) {
    if (c == '/') {
      slash = true;
      continue;
    }
    if (slash && !out.empty() && out.back() != '/') out += '/';
    slash = false;
    out += c;
  }
  if (slash && !out.empty() && out.back() != '/') out += '/';
  return out;
}

std::string MaskAddressPassword(std::string_view text) {
  const std::size_t scheme = text.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(text);
  const std::size_t colon = text.find(':', start);
  if (colon == std::string_view::npos || colon > at) return std::string(text);
  return std::string(text.substr(0, colon + 1)) + "***" + std::string(text.substr(at));
}

std::optional<TFtpAddress> ParseFtpAddress(std::string_view text, std::string* why,
                                           bool schemeOptional) {
  auto fail = [&](const std::string& what) -> std::optional<TFtpAddress> {
    if (why) *why = what + ": " + MaskAddressPassword(text);
    return std::nullopt;
  };
  std::string_view rest = text;
  TFtpAddress a;
  if (StartsWithScheme(text)) {
    rest.remove_prefix(kScheme.size());
  } else if (StartsWithScheme(text, kTlsScheme)) {
    rest.remove_prefix(kTlsScheme.size());
    a.Ftps = true;
    a.Port = 990;
  } else if (!schemeOptional || text.find("://") != std::string_view::npos) {
    return fail("not an ftp:// address");
  }

  // The authority ends at the first "/", so an "@" or ":" in the path never counts as user or
  // port.
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string rawPath(slash == std::string_view::npos ? std::string_view() : rest.substr(slash));

  // The last "@" ends the user part, so that an unescaped "@" in a password still works.
  std::size_t passwordBegin = std::string_view::npos, passwordEnd = 0;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    // The first colon starts the password. Without one the password is empty and HasPassword stays
    // false, so "u@h" and "u:@h" differ.
    const std::size_t colon = userInfo.find(':');
    const auto user = PercentDecode(userInfo.substr(0, colon));
    const auto password = colon == std::string_view::npos
                              ? std::optional<std::string>("")
                              : PercentDecode(userInfo.substr(colon + 1));
    if (!user || !password) return fail("bad %-escape in the user or password");
    if (BreaksCommandLine(*user) || BreaksCommandLine(*password))
      return fail("NUL, CR or LF in the user or password");
    a.User = *user;
    a.Password = *password;
    a.HasUser = true;
    a.HasPassword = colon != std::string_view::npos;
    if (a.HasPassword) {
      // Both views point into text, so pointer differences give the password's byte range in the
      // original, which masked_ uses below.
      passwordBegin = static_cast<std::size_t>(userInfo.data() - text.data()) + colon + 1;
      passwordEnd = static_cast<std::size_t>(userInfo.data() - text.data()) + at;
    }
    authority.remove_prefix(at + 1);
  }

  std::string_view portText;
  bool portGiven = false;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail("no \"]\" after the IPv6 address");
    // For example, "[fe80::1%25eth0]:2121" gives Host "fe80::1%eth0" and port 2121; the address
    // itself may hold only hex digits, ":" and ".".
    const std::string_view inside = authority.substr(1, close - 1);
    // A zone ("fe80::1%25eth0") is written with "%25" for its "%".
    const std::size_t zone = inside.find("%25");
    const std::string_view address = inside.substr(0, zone);
    if (address.empty() || address.find(':') == std::string_view::npos)
      return fail("bad IPv6 address");
    for (char c : address)
      if (!IsIpv6Byte(c)) return fail("bad IPv6 address");
    a.Host = std::string(address);
    if (zone != std::string_view::npos) {
      const std::string_view name = inside.substr(zone + 3);
      if (name.empty()) return fail("bad IPv6 zone");
      for (char c : name)
        if (!IsHostByte(c)) return fail("bad IPv6 zone");
      a.Host += "%" + std::string(name);
    }
    a.Bracketed = true;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("bad text after the IPv6 address");
      portText = after.substr(1);
      portGiven = true;
    }
  } else {
    const std::size_t colon = authority.find(':');
    // Two colons outside brackets can only be an unbracketed IPv6 address, whose last group could
    // not be told from a port.
    if (colon != std::string_view::npos && authority.find(':', colon + 1) != std::string_view::npos)
      return fail("an IPv6 address must be written in brackets");
    a.Host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      portGiven = true;
    }
    for (char c : a.Host)
      if (!IsHostByte(c)) return fail("bad character in the host name");
  }
  if (a.Host.empty()) return fail("no host");
  // "host:" with nothing after the colon keeps the default port, as RFC 3986 allows.
  if (portGiven && !portText.empty()) {
    const auto port = PortNumber(portText);
    if (!port) return fail("bad port (1 to 65535)");
    a.Port = *port;
    a.HasPort = true;
  }

  // The type code is taken before decoding, so only its raw bytes match; 0 means none was given.
  a.Type = TakeTypeCode(rawPath);
  if (a.Type == '?') return fail("unknown ;type= (a, i or d)");
  const auto path = PercentDecode(rawPath);
  if (!path) return fail("bad %-escape in the path");
  if (BreaksCommandLine(*path)) return fail("NUL, CR or LF in the path");
  a.Path = *path;

  // masked_ is the original text with only the password bytes replaced, which is why the offsets
  // were taken from text itself.
  a.masked_ = std::string(text);
  if (passwordBegin != std::string_view::npos)
    a.masked_.replace(passwordBegin, passwordEnd - passwordBegin, "***");
  return a;
}

}  // namespace kaminex
