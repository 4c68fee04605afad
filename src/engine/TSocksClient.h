#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kaminex {

enum TSocksAuthentication : std::uint8_t { socksNoAuthentication, socksAuthenticateUsercode };
enum TSocksAuthState : std::uint8_t {
  socksAuthStart,
  socksAuthSuccess,
  socksAuthFailure,
  socksAuthNotRequired,
};

// The client side of a SOCKS 4, 4A or 5 exchange (RFC 1928, with the user/password method of
// RFC 1929): the requests to send and the reading of the proxy's replies. It owns no socket:
// the socket that owns it sends what a step asks for and fires the events it names.
class TSocksClient {
 public:
  struct TSettings {
    std::string level = "5";  // "4", "4A" or "5"
    std::string usercode, password;
    TSocksAuthentication authentication = socksNoAuthentication;
  };

  // What the owner does after a step, in this order: fire the authentication event when one is
  // named, then send, wait for more of the reply, take the connection as granted, or fail.
  struct TStep {
    enum class TNext : std::uint8_t { Wait, Send, Granted, Failed };
    TNext next = TNext::Wait;
    std::optional<TSocksAuthState> authState;
    std::string bytes;  // Send: the request; Granted: what came behind the proxy's reply
    int error = 0;      // Failed: the SOCKS code (20001 ... 20017) or a socket error
    std::string text;   // Failed: its text
  };

  // The first request to the proxy for a connection to host:port. Level 4 needs the host's
  // address (the caller resolves it); 4A and 5 send the name.
  TStep Begin(const TSettings& settings, const std::string& host, int port, const in_addr* address);
  // Bytes of the proxy's reply, as they arrive.
  TStep Received(std::string_view bytes);
  // The connection to the proxy ended (error 10053 for a close) before the exchange did.
  TStep Closed(int error);
  void Reset();
  // The address and port the proxy bound for the connection (SOCKS 5 with an IPv4 reply).
  const sockaddr_in& Bound() const { return bound_; }

 private:
  enum class TPhase : std::uint8_t { None, AwaitMethod, AwaitAuth, AwaitConnect5, AwaitReply4 };

  TStep MethodReply();
  TStep AuthReply();
  TStep Connect5Reply();
  TStep Reply4();
  TStep ConnectRequest5();
  TStep Send(std::string bytes, TPhase next);
  static TStep Fail(int error, std::string text);

  TPhase phase_ = TPhase::None;
  TSettings settings_;
  std::string host_;
  int port_ = 0;
  bool authOffered_ = false;
  std::string reply_;
  sockaddr_in bound_{};
};

}  // namespace kaminex
