/*
 * Runs the client side of a SOCKS 4, 4A or 5 handshake as a state machine that owns no socket.
 * Begin builds the first request, and each Received call appends bytes to a reply buffer and hands
 * them to the parser for the phase the exchange is in. Every method returns a TStep that tells the
 * owner to send bytes, wait, take the connection as granted or fail, and it may name an
 * authentication state to report first. The phase moves only through Send and Reset, so a parser
 * that asks to wait keeps its buffered bytes for the next call.
 */
#include "engine/TSocksClient.h"

#include <cstring>

#include "engine/WinsockError.h"

namespace kaminex {

namespace {

// Two bytes in network order, as both SOCKS versions carry the port: 1080 (0x0438) gives 0x04,
// 0x38. The casts keep only the low 16 bits.
std::string PortBytes(int port) {
  return {static_cast<char>(port >> 8), static_cast<char>(port & 0xff)};
}

}  // namespace

// The phase names the reply the proxy will answer these bytes with, so each caller passes the
// phase that parses that answer.
TSocksClient::TStep TSocksClient::Send(std::string bytes, TPhase next) {
  phase_ = next;
  TStep step;
  step.next = TStep::TNext::Send;
  step.bytes = std::move(bytes);
  return step;
}

// Leaves phase_ and reply_ as they are; the owning socket resets the client when it releases its
// handle.
TSocksClient::TStep TSocksClient::Fail(int error, std::string text) {
  TStep step;
  step.next = TStep::TNext::Failed;
  step.error = error;
  step.text = std::move(text);
  return step;
}

void TSocksClient::Reset() {
  phase_ = TPhase::None;
  reply_.clear();
  authOffered_ = false;
}

TSocksClient::TStep TSocksClient::Begin(const TSettings& settings, const std::string& host,
                                        int port, const in_addr* address) {
  // Clears bytes of an earlier exchange so they are never parsed as this proxy's reply.
  Reset();
  settings_ = settings;
  host_ = host;
  port_ = port;
  // The level is compared as an exact string; any value other than "5" and "4" takes the 4A path
  // below.
  if (settings_.level == "5") {
    authOffered_ = settings_.authentication == socksAuthenticateUsercode;
    // The greeting offers one method: 2 (user/password) when usercode authentication is set, else
    // 0 (none). With authentication the bytes are 5, 1, 2.
    return Send({5, 1, static_cast<char>(authOffered_ ? 2 : 0)}, TPhase::AwaitMethod);
  }
  // SOCKS 4 CONNECT: version 4, command 1, then port, address, user id and a NUL.
  std::string request{4, 1};
  request += PortBytes(port);
  if (settings_.level == "4") {
    // Level 4 cannot name the host, so without a resolved address nothing is sent.
    if (address == nullptr) return Fail(socksInternalError, "internal error");
    // s_addr is already in network order and is copied as it stands.
    request.append(reinterpret_cast<const char*>(&address->s_addr), 4);
  } else {
    // 4A: an address of the form 0.0.0.x tells the proxy that the name follows.
    request += std::string{0, 0, 0, 1};
  }
  // The usercode travels as the SOCKS 4 user id; the password is not used at levels 4 and 4A.
  request += settings_.usercode;
  request += '\0';
  if (settings_.level == "4A") {
    request += host_;
    request += '\0';
  }
  // For 4A, host "a.b" and port 21 this is 4, 1, 0, 21, 0, 0, 0, 1, usercode, 0, "a.b", 0.
  return Send(std::move(request), TPhase::AwaitReply4);
}

TSocksClient::TStep TSocksClient::Received(std::string_view bytes) {
  // A reply split over several reads is parsed once it is complete; each parser clears reply_ only
  // after consuming a whole reply.
  reply_.append(bytes);
  switch (phase_) {
    case TPhase::AwaitMethod:
      return MethodReply();
    case TPhase::AwaitAuth:
      return AuthReply();
    case TPhase::AwaitConnect5:
      return Connect5Reply();
    case TPhase::AwaitReply4:
      return Reply4();
    case TPhase::None:
      break;
  }
  // Phase None means no exchange is running or the last one was already granted.
  return Fail(socksInternalError, "internal error");
}

TSocksClient::TStep TSocksClient::Closed(int error) {
  TStep step = Fail(error, "data receive error");
  // A close while waiting for the authentication answer also reports the authentication as failed,
  // so the owner's state event sees an end.
  if (phase_ == TPhase::AwaitAuth) step.authState = socksAuthFailure;
  return step;
}

TSocksClient::TStep TSocksClient::ConnectRequest5() {
  // Always the name, also for a dotted address: the proxy resolves what the user typed.
  if (host_.size() > 255) return Fail(socksUnknownAddressType, "address type not supported");
  // Address type 3 is a name prefixed by its length in one byte, which is why names over 255 bytes
  // are refused above.
  std::string request{5, 1, 0, 3, static_cast<char>(host_.size())};
  request += host_;
  request += PortBytes(port_);
  return Send(std::move(request), TPhase::AwaitConnect5);
}

TSocksClient::TStep TSocksClient::MethodReply() {
  const std::string& r = reply_;
  // A default TStep means Wait.
  if (r.size() < 2) return {};
  // The method selection is exactly two bytes; anything beyond them came before this client spoke
  // again.
  if (r.size() > 2) return Fail(socksProtocolError, "too much data availaible");
  if (static_cast<unsigned char>(r[0]) != 5) return Fail(socksVersionError, "socks version error");
  const unsigned method = static_cast<unsigned char>(r[1]);
  reply_.clear();
  if (method == 0) {
    TStep step = ConnectRequest5();
    // Not required is reported only when authentication was offered and the proxy chose none.
    if (authOffered_) step.authState = socksAuthNotRequired;
    return step;
  }
  if (method != 2) return Fail(socksAuthMethodError, "authentification method not acceptable");
  const std::string& user = settings_.usercode;
  const std::string& password = settings_.password;
  // The user/password request is version 1, user length, user, password length, password; each
  // length has one byte, hence the 255 limit.
  TStep step = user.size() > 255 || password.size() > 255
                   ? Fail(socksAuthenticationFailed, "socks authentication failed")
                   : Send(std::string{1, static_cast<char>(user.size())} + user +
                              static_cast<char>(password.size()) + password,
                          TPhase::AwaitAuth);
  // Set on both branches, so the owner fires the start state before sending or failing.
  step.authState = socksAuthStart;
  return step;
}

TSocksClient::TStep TSocksClient::AuthReply() {
  const std::string& r = reply_;
  if (r.size() < 2) return {};
  if (r.size() > 2) return Fail(socksProtocolError, "too much data availaible");
  if (static_cast<unsigned char>(r[0]) != 1) return Fail(socksVersionError, "socks version error");
  // Status 0 is success; any other value fails.
  if (r[1] != 0) return Fail(socksAuthenticationFailed, "socks authentication failed");
  reply_.clear();
  TStep step = ConnectRequest5();
  step.authState = socksAuthSuccess;
  return step;
}

TSocksClient::TStep TSocksClient::Connect5Reply() {
  static const char* const kReplyTexts[] = {
      "general SOCKS server failure", "connection not allowed by ruleset",
      "network unreachable",          "host unreachable",
      "connection refused",           "time to live expired",
      "command not supported",        "address type not supported"};
  const std::string& r = reply_;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(r[i]); };
  // The reply is checked as it grows: the version after one byte and the reply code after two, so
  // a refusal is reported without waiting for the whole reply.
  if (r.empty()) return {};
  if (byte(0) != 5) return Fail(socksVersionError, "socks version error");
  if (r.size() < 2) return {};
  const unsigned rep = byte(1);
  // Codes 1 to 8 index kReplyTexts and map to consecutive errors from socksGeneralFailure: code 5
  // gives socksGeneralFailure + 4 with "connection refused".
  if (rep >= 1 && rep <= 8)
    return Fail(socksGeneralFailure + static_cast<int>(rep) - 1, kReplyTexts[rep - 1]);
  if (rep != 0) return Fail(socksUnassignedError, "unassigned error #" + std::to_string(rep));
  // Five bytes hold the address type and, for a name, its length byte at index 4.
  if (r.size() < 5) return {};
  std::size_t need = 0;
  // need is the whole reply length, 4 header bytes + address + 2 port bytes: IPv4 4 + 4 + 2 = 10,
  // a name 4 + 1 + len + 2 = 7 + len, IPv6 4 + 16 + 2 = 22.
  switch (byte(3)) {
    case 1:
      need = 10;
      break;
    case 3:
      need = 7 + byte(4);
      break;
    case 4:
      need = 22;  // an IPv6 bound address still means a granted connection
      break;
    default:
      return Fail(socksUnknownAddressType, "address type not supported");
  }
  if (r.size() < need) return {};
  // Only an IPv4 bound address is stored; Reset leaves bound_ untouched, so other types keep the
  // earlier value.
  if (byte(3) == 1) {
    bound_.sin_family = AF_INET;
    std::memcpy(&bound_.sin_addr, r.data() + 4, 4);
    std::memcpy(&bound_.sin_port, r.data() + 8, 2);
  }
  TStep step;
  step.next = TStep::TNext::Granted;
  // Bytes behind the reply already belong to the tunnelled connection and go to the owner.
  step.bytes = r.substr(need);
  // The phase returns to None, so further Received calls fail as an internal error.
  Reset();
  return step;
}

TSocksClient::TStep TSocksClient::Reply4() {
  const std::string& r = reply_;
  if (r.empty()) return {};
  // A SOCKS 4 reply starts with version byte 0 and is a fixed 8 bytes long.
  if (r[0] != 0) return Fail(socksVersionError, "socks version error");
  if (r.size() < 8) return {};
  const unsigned cd = static_cast<unsigned char>(r[1]);
  if (cd == 91) return Fail(socksRejectedOrFailed, "request rejected or failed");
  if (cd == 92) return Fail(socksConnectionRefused, "connection refused");
  if (cd == 93) return Fail(socksAuthenticationFailed, "authentification failed");
  // 90 is the granted code.
  if (cd != 90) return Fail(socksUnassignedError, "unassigned error #" + std::to_string(cd));
  TStep step;
  step.next = TStep::TNext::Granted;
  step.bytes = r.substr(8);
  Reset();
  return step;
}

}  // namespace kaminex
