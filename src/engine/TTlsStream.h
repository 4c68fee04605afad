#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

// OpenSSL's types, kept out of the headers of everything that includes the socket.
struct ssl_ctx_st;
struct ssl_st;
struct ssl_session_st;

namespace kaminex {

// Failures of the TLS layer, carried like the socket and SOCKS numbers; TlsErrorText names them.
inline constexpr int kTlsHandshakeFailed = 20101;  // no TLS connection came about
inline constexpr int kTlsProtocolError = 20102;    // garbage or an alert after the handshake
inline constexpr int kTlsTruncated = 20103;        // the peer closed without close_notify
inline constexpr int kTlsCertificateRefused = 20104;
inline constexpr int kTlsPeerChanged = 20105;  // a data connection from another certificate
const char* TlsErrorText(int error);
bool IsTlsError(int error);

// What the user is shown of a server's certificate, and whether the system trusts it.
struct TTlsPeerInfo {
  std::string Subject;
  std::string Issuer;
  std::string NotBefore;  // "2026-01-31 12:00:00 UTC"
  std::string NotAfter;
  std::string Fingerprint;  // SHA-256 as upper-case hex pairs joined by ":"
  bool Verified = false;    // the system CA store vouches for it and it names the host
  std::string VerifyText;   // why not, when not
  std::string Protocol;     // "TLSv1.3"
  std::string Cipher;
};

// The client settings shared by the connections of one engine: the system CA store and the
// sessions the server handed out, so that data connections resume the control connection's
// session. A TLS 1.3 ticket may serve once only (vsftpd's are single-use), so each resume
// takes a fresh one; every connection brings new ones.
class TTlsContext {
 public:
  TTlsContext();
  ~TTlsContext();
  TTlsContext(const TTlsContext&) = delete;
  TTlsContext& operator=(const TTlsContext&) = delete;
  ssl_ctx_st* Handle() const { return ctx_; }
  // False when OpenSSL could not set the context up; Error() says why.
  bool Ok() const { return ctx_ != nullptr; }
  const std::string& Error() const { return error_; }

  // Forgets the sessions of an earlier control connection.
  void ClearSessions();
  void AddSession(ssl_session_st* session);  // takes the reference
  // The newest session (a reference the caller frees), or nullptr.
  ssl_session_st* SessionToResume();

 private:
  ssl_ctx_st* ctx_ = nullptr;
  std::string error_;
  std::deque<ssl_session_st*> sessions_;
};

// One TLS client connection over a non-blocking socket. Records are read straight from the
// socket; what TLS sends goes to the sink, which is the socket's own send path, so the socket
// keeps its buffering and its events and no byte is copied twice.
class TTlsStream {
 public:
  enum class TStatus : std::uint8_t { Done, WantRead, Closed, Failed };
  using TSink = std::function<void(const char* data, std::size_t size)>;

  // serverName names the host for SNI and the certificate check (an address is checked as
  // such); with resume, the context's newest session is offered.
  TTlsStream(TTlsContext& context, int fd, const std::string& serverName, bool resume, TSink sink);
  ~TTlsStream();
  TTlsStream(const TTlsStream&) = delete;
  TTlsStream& operator=(const TTlsStream&) = delete;

  TStatus Handshake();
  // Plain bytes: n > 0, or 0 with status WantRead, Closed (close_notify came) or Failed
  // (Truncated() tells a close without close_notify from other failures).
  std::size_t Read(void* buffer, std::size_t size, TStatus& status);
  // Encrypts and hands the records to the sink; false on failure.
  bool Write(const void* buffer, std::size_t size);
  // Sends close_notify (once).
  void Shutdown();
  // Bytes that came from the socket and wait inside TLS.
  bool HasPending() const;

  bool Established() const { return established_; }
  bool Truncated() const { return truncated_; }
  bool SessionReused() const;
  TTlsPeerInfo PeerInfo() const;
  // The reason of the last failure, from OpenSSL's error queue.
  const std::string& ErrorText() const { return error_; }
  void ToSink(const char* data, std::size_t size) { sink_(data, size); }
  void SetSink(TSink sink) { sink_ = std::move(sink); }

 private:
  TStatus Fail(int sslError, int result);

  ssl_st* ssl_ = nullptr;
  TSink sink_;
  std::string error_;
  bool established_ = false;
  bool shutdownSent_ = false;
  bool truncated_ = false;
};

}  // namespace kaminex
