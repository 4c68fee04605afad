/*
 * Wraps OpenSSL for TLS client connections over a non-blocking socket. TTlsContext holds one
 * SSL_CTX that checks certificates without enforcing the result, plus a short queue of sessions
 * that OpenSSL's new-session callback fills and from which each new stream may take one to resume.
 * A TTlsStream reads records straight from the socket through a socket BIO but writes through a
 * custom sink BIO, whose write callback forwards every record to the stream's sink function.
 * Stream calls clear OpenSSL's error queue first so that Fail reads only the errors of that call.
 * PeerInfo reports the certificate and the verification result once the handshake is done.
 */
#include "engine/TTlsStream.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace kaminex {
namespace {

// Larger reads than one record at a time keep the system calls few on a fast download.
constexpr std::size_t kReadBufferLen = 64 * 1024;

// Empties the whole queue, joining the entries with "; "; the result is empty when nothing was
// queued.
std::string OpenSslErrors() {
  std::string text;
  while (unsigned long e = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

// The oldest session is dropped first once this many are kept.
constexpr std::size_t kKeptSessions = 8;

// Returning 1 tells OpenSSL the callback keeps the session reference. Once the context has
// detached itself in its destructor, 0 leaves the reference with OpenSSL.
int NewSession(SSL* ssl, SSL_SESSION* session) {
  auto* context = static_cast<TTlsContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (context == nullptr) return 0;
  context->AddSession(session);
  return 1;  // the context keeps the reference
}

// The write side of a stream: hands every record to the stream's sink, never blocks.
int SinkWrite(BIO* bio, const char* data, int size) {
  // Always reports the full size written, so OpenSSL never retries a write; any buffering happens
  // in the sink.
  auto* stream = static_cast<TTlsStream*>(BIO_get_data(bio));
  if (stream == nullptr || size < 0) return -1;
  stream->ToSink(data, static_cast<std::size_t>(size));
  return size;
}

// Nothing is buffered here, so a flush succeeds at once; every other control command answers 0.
long SinkCtrl(BIO*, int cmd, long, void*) {
  return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

int SinkCreate(BIO* bio) {
  // A BIO that is not marked initialised refuses writes.
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* SinkMethod() {
  // Built once per process on first use and kept for its lifetime; the type takes a fresh index
  // marked as a source/sink.
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kaminex sink");
    BIO_meth_set_write(m, SinkWrite);
    BIO_meth_set_ctrl(m, SinkCtrl);
    BIO_meth_set_create(m, SinkCreate);
    return m;
  }();
  return method;
}

// Address literals may not go out as SNI and are checked against the certificate's IP entries
// instead.
bool IsAddressLiteral(const std::string& name) {
  in6_addr a6{};
  in_addr a4{};
  return inet_pton(AF_INET, name.c_str(), &a4) == 1 || inet_pton(AF_INET6, name.c_str(), &a6) == 1;
}

std::string NameText(X509_NAME* name) {
  if (name == nullptr) return "";
  // With a null buffer OpenSSL allocates the text, which OPENSSL_free releases.
  char* text = X509_NAME_oneline(name, nullptr, 0);
  std::string out = text ? text : "";
  OPENSSL_free(text);
  return out;
}

std::string TimeText(const ASN1_TIME* t) {
  if (t == nullptr) return "";
  tm parts{};
  if (ASN1_TIME_to_tm(t, &parts) != 1) return "";
  char text[40];
  // The longest result, such as "2026-01-31 12:00:00 UTC", fits the 40 bytes; a time that cannot
  // be converted gives "".
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

std::string Fingerprint(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // SHA-256 yields 32 bytes, so the text is 32 hex pairs with 31 colons, 95 characters.
  if (X509_digest(cert, EVP_sha256(), digest, &size) != 1) return "";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    if (i) out += ':';
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

}  // namespace

const char* TlsErrorText(int error) {
  switch (error) {
    case kTlsHandshakeFailed:
      return "TLS handshake failed";
    case kTlsProtocolError:
      return "TLS protocol error";
    case kTlsTruncated:
      return "TLS connection closed without close_notify (data may be cut short)";
    case kTlsCertificateRefused:
      return "server certificate refused";
    case kTlsPeerChanged:
      return "data connection presented another certificate than the control connection";
    default:
      // Codes outside the TLS range get "".
      return "";
  }
}

bool IsTlsError(int error) {
  // Relies on the five TLS codes being consecutive, 20101 to 20105.
  return error >= kTlsHandshakeFailed && error <= kTlsPeerChanged;
}

TTlsContext::TTlsContext() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // On failure ctx_ stays null and error_ keeps OpenSSL's reason; Ok() is then false and streams
  // built on it fail at once.
  if (ctx == nullptr) {
    error_ = OpenSslErrors();
    return;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // The chain is checked during the handshake, but the decision comes after it: a certificate
  // the system does not know goes to the user instead of ending the connection unseen.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  // Without the system CA store no certificate verifies; the error is cleared so it cannot surface
  // in a later failure text.
  if (SSL_CTX_set_default_verify_paths(ctx) != 1) ERR_clear_error();
  // Client caching with no internal store: OpenSSL hands each new session only to NewSession.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx, NewSession);
  // Read-ahead with a 64 KiB buffer lets one read system call take in several records.
  SSL_CTX_set_read_ahead(ctx, 1);
  SSL_CTX_set_default_read_buffer_len(ctx, kReadBufferLen);
  // Lets NewSession find this object from any SSL made from the context.
  SSL_CTX_set_app_data(ctx, this);
  ctx_ = ctx;
}

TTlsContext::~TTlsContext() {
  ClearSessions();
  // Connections still closing keep the OpenSSL context alive, but not this object.
  if (ctx_ != nullptr) SSL_CTX_set_app_data(ctx_, nullptr);
  // The SSL_CTX is reference counted, so streams still open keep their own reference.
  SSL_CTX_free(ctx_);
}

void TTlsContext::ClearSessions() {
  for (SSL_SESSION* s : sessions_)
    SSL_SESSION_free(s);
  sessions_.clear();
}

void TTlsContext::AddSession(ssl_session_st* session) {
  // Takes over the caller's reference; the ninth session frees the oldest.
  sessions_.push_back(session);
  if (sessions_.size() > kKeptSessions) {
    SSL_SESSION_free(sessions_.front());
    sessions_.pop_front();
  }
}

ssl_session_st* TTlsContext::SessionToResume() {
  if (sessions_.empty()) return nullptr;
  SSL_SESSION* newest = sessions_.back();
  // A TLS 1.2 session may be resumed again and again; a TLS 1.3 ticket is used up.
  if (SSL_SESSION_get_protocol_version(newest) < TLS1_3_VERSION) {
    // Either way the caller ends up owning one reference: an extra one for a TLS 1.2 session that
    // stays queued, or the queue's own for a TLS 1.3 ticket, which leaves the queue.
    SSL_SESSION_up_ref(newest);
  } else {
    sessions_.pop_back();
  }
  return newest;
}

TTlsStream::TTlsStream(TTlsContext& context, int fd, const std::string& serverName, bool resume,
                       TSink sink)
    : sink_(std::move(sink)) {
  // Cleared so that a failure text comes from SSL_new alone.
  ERR_clear_error();
  ssl_ = context.Handle() ? SSL_new(context.Handle()) : nullptr;
  if (ssl_ == nullptr) {
    // A context that failed at setup already drained the queue, so its saved reason is used.
    error_ = context.Ok() ? OpenSslErrors() : context.Error();
    return;
  }
  SSL_set_app_data(ssl_, this);
  // BIO_NOCLOSE leaves the descriptor to the socket that owns it.
  BIO* in = BIO_new_socket(fd, BIO_NOCLOSE);
  BIO* out = BIO_new(SinkMethod());
  BIO_set_data(out, this);
  // The SSL takes ownership of both BIOs and frees them with itself.
  SSL_set_bio(ssl_, in, out);
  SSL_set_connect_state(ssl_);
  if (!serverName.empty()) {
    // Because the context does not enforce verification, these checks only shape the result
    // PeerInfo reports.
    if (IsAddressLiteral(serverName)) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), serverName.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl_, serverName.c_str());
      SSL_set1_host(ssl_, serverName.c_str());
    }
  }
  if (!resume) return;
  if (SSL_SESSION* session = context.SessionToResume()) {
    // SSL_set_session takes its own reference, so the one from SessionToResume is released at
    // once.
    SSL_set_session(ssl_, session);
    SSL_SESSION_free(session);
  }
}

TTlsStream::~TTlsStream() {
  if (ssl_ != nullptr) SSL_free(ssl_);
}

TTlsStream::TStatus TTlsStream::Fail(int sslError, int result) {
  // A peer that closes without close_notify shows either as SSL_ERROR_SSL with "unexpected eof"
  // queued or as SSL_ERROR_SYSCALL with an empty queue and a result of 0 or errno 0. Any other
  // system error takes strerror's text, and the last fallback is "TLS error N". truncated_ is
  // never cleared.
  std::string queued = OpenSslErrors();
  if (sslError == SSL_ERROR_SSL && queued.find("unexpected eof") != std::string::npos) {
    truncated_ = true;
  } else if (sslError == SSL_ERROR_SYSCALL && queued.empty()) {
    truncated_ = result == 0 || errno == 0;
    if (!truncated_) queued = std::strerror(errno);
  }
  if (truncated_ && queued.empty()) queued = "unexpected end of the connection";
  error_ = queued.empty() ? "TLS error " + std::to_string(sslError) : queued;
  return TStatus::Failed;
}

TTlsStream::TStatus TTlsStream::Handshake() {
  if (ssl_ == nullptr) return TStatus::Failed;
  ERR_clear_error();
  // errno is zeroed so Fail can tell a silent end of the connection from a system error.
  errno = 0;
  const int r = SSL_do_handshake(ssl_);
  if (r == 1) {
    established_ = true;
    return TStatus::Done;
  }
  const int e = SSL_get_error(ssl_, r);
  // WANT_WRITE counts as WantRead because the sink never refuses a record, so the handshake can
  // only be waiting for the peer.
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return TStatus::WantRead;
  return Fail(e, r);
}

std::size_t TTlsStream::Read(void* buffer, std::size_t size, TStatus& status) {
  status = TStatus::Failed;
  if (ssl_ == nullptr) return 0;
  ERR_clear_error();
  errno = 0;
  // SSL_read takes an int, so larger requests are capped at INT_MAX.
  const int want = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  const int n = SSL_read(ssl_, buffer, want);
  if (n > 0) {
    status = TStatus::Done;
    return static_cast<std::size_t>(n);
  }
  const int e = SSL_get_error(ssl_, n);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
    status = TStatus::WantRead;
  } else if (e == SSL_ERROR_ZERO_RETURN) {
    status = TStatus::Closed;
  } else {
    status = Fail(e, n);
  }
  return 0;
}

bool TTlsStream::Write(const void* buffer, std::size_t size) {
  if (ssl_ == nullptr) return false;
  const char* p = static_cast<const char*>(buffer);
  // Each SSL_write gets at most INT_MAX bytes and the loop carries on with the rest.
  while (size > 0) {
    ERR_clear_error();
    const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    const int n = SSL_write(ssl_, p, chunk);
    if (n <= 0) {
      Fail(SSL_get_error(ssl_, n), n);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void TTlsStream::Shutdown() {
  // close_notify is sent only after a completed handshake and at most once.
  if (ssl_ == nullptr || shutdownSent_ || !established_) return;
  shutdownSent_ = true;
  ERR_clear_error();
  SSL_shutdown(ssl_);
  // Errors from the shutdown are discarded so they do not show up in a later failure text.
  ERR_clear_error();
}

bool TTlsStream::HasPending() const {
  // Counts bytes held inside OpenSSL, including read-ahead not yet processed.
  return ssl_ != nullptr && SSL_has_pending(ssl_) == 1;
}

bool TTlsStream::SessionReused() const {
  return ssl_ != nullptr && SSL_session_reused(ssl_) == 1;
}

TTlsPeerInfo TTlsStream::PeerInfo() const {
  TTlsPeerInfo info;
  if (ssl_ == nullptr) return info;
  // get1 returns a reference of our own, freed below. The verify result was computed during the
  // handshake even though it is not enforced.
  X509* cert = SSL_get1_peer_certificate(ssl_);
  const long verify = SSL_get_verify_result(ssl_);
  info.Protocol = SSL_get_version(ssl_);
  if (const char* cipher = SSL_get_cipher_name(ssl_)) info.Cipher = cipher;
  if (cert == nullptr) {
    info.VerifyText = "no certificate";
    return info;
  }
  info.Subject = NameText(X509_get_subject_name(cert));
  info.Issuer = NameText(X509_get_issuer_name(cert));
  info.NotBefore = TimeText(X509_get0_notBefore(cert));
  info.NotAfter = TimeText(X509_get0_notAfter(cert));
  info.Fingerprint = Fingerprint(cert);
  // X509_V_OK covers the chain and, through SSL_set1_host or the IP check, the host name.
  info.Verified = verify == X509_V_OK;
  if (!info.Verified) info.VerifyText = X509_verify_cert_error_string(verify);
  X509_free(cert);
  return info;
}

}  // namespace kaminex
