/*
 * Finds a log-in for a host in the text of a netrc file. TTokens splits the text into plain or
 * double-quoted tokens and can skip a macro body. ReadEntries walks those tokens: it opens an
 * entry at each "machine" or "default" and fills the login and password into the latest one.
 * FindNetrcLogin parses the whole text on each call, takes the first fitting machine entry, and
 * falls back to the first fitting default.
 */
#include "app/cli/Netrc.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace kaminex::cli {
namespace {

class TTokens {
 public:
  explicit TTokens(std::string_view text) : text_(text) {}

  // The next token; nullopt at the end.
  std::optional<std::string> Next() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
      ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    std::string token;
    if (text_[pos_] == '"') {
      // A backslash takes the next character as it is, so the quoted text a\"b gives a"b. An
      // unclosed quote takes the rest of the text.
      for (++pos_; pos_ < text_.size() && text_[pos_] != '"'; ++pos_) {
        if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
        token += text_[pos_];
      }
      ++pos_;  // the closing quote
      return token;
    }
    while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])))
      token += text_[pos_++];
    return token;
  }

  // A macro body runs to the first empty line.
  void SkipMacro() {
    // The body is taken to start at the current position, after the macro's name. Only two LF
    // characters in a row end it.
    const std::size_t end = text_.find("\n\n", pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end + 2;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct TEntry {
  bool isDefault = false;
  std::string machine;
  TNetrcLogin login;
  bool hasLogin = false;
};

// Case is ignored only for ASCII letters, through tolower on each byte.
bool SameHost(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::vector<TEntry> ReadEntries(std::string_view text) {
  std::vector<TEntry> entries;
  TTokens tokens(text);
  while (auto token = tokens.Next()) {
    if (*token == "machine" || *token == "default") {
      TEntry e;
      e.isDefault = *token == "default";
      // A "machine" with no name after it at the end of the text gets an empty name.
      if (!e.isDefault) e.machine = tokens.Next().value_or("");
      entries.push_back(e);
    } else if (*token == "macdef") {
      // This consumes the macro's name, so SkipMacro starts searching at its body.
      tokens.Next();
      tokens.SkipMacro();
    } else if (entries.empty()) {
      continue;  // nothing before the first entry belongs to one
    } else if (*token == "login") {
      entries.back().login.Login = tokens.Next().value_or("");
      entries.back().hasLogin = true;
    } else if (*token == "password") {
      entries.back().login.Password = tokens.Next().value_or("");
      entries.back().login.HasPassword = true;
    } else if (*token == "account") {
      // The account value is read and dropped, so it is never taken for a keyword.
      tokens.Next();
    }
  }
  return entries;
}

}  // namespace

std::optional<TNetrcLogin> FindNetrcLogin(std::string_view text, std::string_view host,
                                          const std::string* login) {
  const std::vector<TEntry> entries = ReadEntries(text);
  // With a login given, an entry fits only if it names exactly that login, with case counting. An
  // entry without a login never fits then.
  auto fits = [&](const TEntry& e) { return !login || (e.hasLogin && e.login.Login == *login); };
  for (const TEntry& e : entries)
    if (!e.isDefault && SameHost(e.machine, host) && fits(e)) return e.login;
  for (const TEntry& e : entries)
    if (e.isDefault && fits(e)) return e.login;
  return std::nullopt;
}

// An unset HOME and an empty HOME both give "".
std::string DefaultNetrcPath() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.netrc" : std::string();
}

}  // namespace kaminex::cli
