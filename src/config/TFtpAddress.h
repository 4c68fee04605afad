#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kaminex {

// An "ftp://" address: ftp://[user[:password]@]host[:port][/path][;type=a|i|d]; "ftps://" is
// the same with implicit TLS. User,
// password and path are percent-decoded into bytes ("%C6%FC" gives the two bytes C6 FC);
// an IPv6 host is written in brackets, "[::1]:2121".
struct TFtpAddress {
  std::string User;
  std::string Password;
  bool HasUser = false;
  bool HasPassword = false;  // "user:@host" has one, and it is empty
  std::string Host;          // an IPv6 literal without its brackets
  bool Bracketed = false;
  int Port = 21;  // 990 for "ftps://"
  bool HasPort = false;
  bool Ftps = false;  // "ftps://": TLS from the first byte (implicit FTPS)
  // Everything from the "/" after the host, decoded; "" when the address ends at the host.
  // Callers with a rule of their own (quick connect takes it from the server's root) read it
  // here; LoginPath() is the reading of RFC 1738 and curl.
  std::string Path;
  char Type = 0;  // 'a', 'i' or 'd' from ";type=", 0 without one

  // The path as RFC 1738 and curl read it: the "/" after the host only separates, so the rest
  // is relative to the login directory ("ftp://h/f.txt" is f.txt there), unless it begins
  // with "/" again ("ftp://h//pub" or "ftp://h/%2Fpub"): then it starts at the server's root.
  // Empty segments are dropped, a trailing "/" is kept; "" is the login directory.
  std::string LoginPath() const;
  bool NamesDirectory() const { return Path.empty() || Path.back() == '/'; }
  // The address as written, with the password (if any) shown as "***".
  std::string Masked() const { return masked_; }

 private:
  friend std::optional<TFtpAddress> ParseFtpAddress(std::string_view, std::string*, bool);
  std::string masked_;
};

// Reads text as an address; nullopt with the reason in *why (which never holds the password)
// when it is none. With schemeOptional, "user@host/path" without "ftp://" is taken too.
std::optional<TFtpAddress> ParseFtpAddress(std::string_view text, std::string* why = nullptr,
                                           bool schemeOptional = false);

// For texts that may not parse: everything between the first ":" after "://" and the last
// "@" becomes "***". It may hide more than the password, never less.
std::string MaskAddressPassword(std::string_view text);

}  // namespace kaminex
