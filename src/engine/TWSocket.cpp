/*
 * Implements an event-driven TCP socket on an EventLoop with Winsock-style error numbers and
 * callbacks: connecting with a name lookup that falls back through every address, listening and
 * accepting, queued sending, on-demand reading, and optional SOCKS 4/4A/5 tunnelling and TLS. A
 * single fd watch drives everything: OnFdReady finishes a pending connect, announces incoming
 * connections, flushes the send queue when writable, and routes readable events to the SOCKS
 * exchange, the TLS handshake or OnDataAvailable. Handlers run through Fire, which tells whether
 * the object survived with the same handle, and deferred work through PostGuarded. Both rely on
 * alive_ and generation_, which OpenHandle and ReleaseHandle bump so stale events are dropped. A
 * closed TLS connection hands its fd to a lingering drainer so the object can be reused at once.
 */
#include "engine/TWSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "engine/WinsockError.h"

namespace kaminex {

namespace {

// Strips spaces, tabs, CR and LF; an all-blank string gives "".
std::string Trim(const std::string& s) {
  auto begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  auto end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

// Gives "" for any family other than IPv4 and IPv6.
std::string AddressText(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a)->sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
  return text;
}

// An address written as such ("127.0.0.1", "::1"), without a lookup.
bool ParseAddress(const std::string& text, sockaddr_storage& out) {
  // Zeroed first, so the port and unused bytes are 0 and the caller sets the port.
  out = sockaddr_storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    return true;
  }
  return false;
}

// Every address of a lookup, in the resolver's order (IPv6 and IPv4 alike).
std::vector<sockaddr_storage> Addresses(const std::vector<EventLoop::ResolvedAddress>& addrs) {
  // May come out empty; the callers turn that into WSANO_DATA.
  std::vector<sockaddr_storage> out;
  for (const auto& a : addrs)
    if (a.addr.ss_family == AF_INET || a.addr.ss_family == AF_INET6) out.push_back(a.addr);
  return out;
}

// SOCKS 4 can carry only an IPv4 address, so the first one in resolver order is used.
bool FirstIPv4(const std::vector<sockaddr_storage>& addrs, in_addr& out) {
  for (const auto& a : addrs) {
    if (a.ss_family != AF_INET) continue;
    out = reinterpret_cast<const sockaddr_in*>(&a)->sin_addr;
    return true;
  }
  return false;
}

// All digits: at most five characters so stoi cannot overflow; "65536" fails the range check and
// "0" passes. Otherwise the name goes to the services database, whose port is in network order.
bool ResolvePort(const std::string& text, int& port) {
  std::string p = Trim(text);
  if (!p.empty() &&
      std::all_of(p.begin(), p.end(), [](unsigned char c) { return std::isdigit(c); })) {
    if (p.size() > 5) return false;
    port = std::stoi(p);
    return port <= 65535;
  }
  if (p.empty()) return false;
  servent* se = getservbyname(p.c_str(), "tcp");
  if (se != nullptr) {
    port = ntohs(static_cast<std::uint16_t>(se->s_port));
    return true;
  }
  // Machines without /etc/services still know the two names the program uses.
  if (p == "ftp")
    port = 21;
  else if (p == "socks")
    port = 1080;
  else
    return false;
  return true;
}

// How long a closed TLS connection waits for the peer to close its side.
constexpr int kLingerMs = 3000;

// Only wsConnected counts, so a socket still connecting or inside a SOCKS exchange gets no
// OnSessionClosed.
bool IsConnectedState(TSocketState s) {
  return s == wsConnected;
}

}  // namespace

// alive_ lives exactly as long as the object; callbacks keep weak copies to tell whether it was
// destroyed.
TWSocket::TWSocket(EventLoop& loop) : loop_(loop), alive_(std::make_shared<bool>(true)) {}

TWSocket::~TWSocket() {
  // Reset first so that callbacks already queued in the loop see the object as gone.
  alive_.reset();
  if (lookup_ != 0) loop_.CancelLookup(lookup_);
  if (connectLookup_ != 0) loop_.CancelLookup(connectLookup_);
  if (watch_ != 0) loop_.RemoveWatch(watch_);
  if (fd_ >= 0) ::close(fd_);
}

template <typename Fn>
bool TWSocket::Fire(Fn&& fn) {
  std::weak_ptr<bool> alive = alive_;
  std::uint64_t generation = generation_;
  try {
    fn();
  } catch (...) {
    if (alive.expired()) return false;
    if (OnError) OnError(this);
  }
  return !alive.expired() && generation_ == generation;
}

void TWSocket::PostGuarded(std::function<void()> fn) {
  // Deferred work is dropped when the object died or the handle changed after posting, so an event
  // from an old connection never reaches a new one.
  std::weak_ptr<bool> alive = alive_;
  std::uint64_t generation = generation_;
  loop_.Post([this, alive, generation, fn = std::move(fn)] {
    if (alive.expired() || generation_ != generation) return;
    fn();
  });
}

// ---- settings ----

void TWSocket::SetSocksServer(const std::string& server) {
  // A value equal to the current one is always accepted; a change only while closed.
  std::string value = Trim(server);
  if (value == socksServer_) return;
  if (state_ != wsClosed) throw ESocketException("Can't change socks server if not closed");
  socksServer_ = value;
}

void TWSocket::SetSocksPort(const std::string& port) {
  std::string value = Trim(port);
  if (value == socksPort_) return;
  if (state_ != wsClosed) throw ESocketException("Can't change socks port if not closed");
  socksPort_ = value;
}

void TWSocket::SetSocksLevel(const std::string& level) {
  std::string value = Trim(level);
  // "4a" is taken as "4A".
  if (value == "4a") value = "4A";
  if (value == socksLevel_) return;
  if (state_ != wsClosed) throw ESocketException("Can't change socks level if not closed");
  if (value != "4" && value != "4A" && value != "5")
    throw ESocketException("Invalid socks level. Must be 4, 4A or 5.");
  socksLevel_ = value;
}

void TWSocket::CopySocksSettings(const TWSocket& from) {
  // Goes through the setters, so the target must be closed unless the values already match; the
  // credentials are copied without that check.
  SetSocksServer(from.socksServer_);
  SetSocksPort(from.socksPort_);
  SetSocksLevel(from.socksLevel_);
  socksUsercode_ = from.socksUsercode_;
  socksPassword_ = from.socksPassword_;
  socksAuthentication_ = from.socksAuthentication_;
}

// ---- handle and watch ----

void TWSocket::OpenHandle(int family) {
  // The handle is non-blocking and close-on-exec from the start.
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    lastError_ = WinsockErrorFromErrno(errno);
    throw ESocketException("Error " + std::to_string(lastError_) + " in function socket");
  }
  fd_ = fd;
  // A new handle starts a new generation, invalidating guarded work posted before it.
  ++generation_;
  // Linger is a per-socket option, so it is applied again to each new handle.
  ApplyLinger();
}

void TWSocket::Watch(bool wantRead, bool wantWrite) {
  // The first call registers the fd with the loop; later calls only change the interest. The watch
  // is removed in ReleaseHandle and the destructor.
  wantRead_ = wantRead;
  wantWrite_ = wantWrite;
  if (watch_ == 0) {
    watch_ = loop_.WatchFd(fd_, wantRead, wantWrite, [this](int, bool readable, bool writable) {
      OnFdReady(readable, writable);
    });
  } else {
    loop_.UpdateWatch(watch_, wantRead, wantWrite);
  }
}

void TWSocket::SetWantRead(bool on) {
  // Does nothing without a watch or when the interest is unchanged.
  if (watch_ != 0 && on != wantRead_) Watch(on, wantWrite_);
}

void TWSocket::SetWantWrite(bool on) {
  if (watch_ != 0 && on != wantWrite_) Watch(wantRead_, on);
}

void TWSocket::ReleaseHandle() {
  // Returns to a clean closed state. The watch goes before the fd is closed so the loop never
  // polls a closed descriptor. The generation bump cancels guarded work for the old handle. The
  // DNS lookup and the address candidates are left alone.
  if (connectLookup_ != 0) loop_.CancelLookup(connectLookup_);
  connectLookup_ = 0;
  if (watch_ != 0) loop_.RemoveWatch(watch_);
  watch_ = 0;
  wantRead_ = wantWrite_ = false;
  tls_.reset();
  tlsHandshaking_ = false;
  tlsDry_ = false;
  cipherError_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ++generation_;
  sendQueue_.clear();
  sendQueued_ = 0;
  dataSentPending_ = false;
  readPaused_ = false;
  eofSeen_ = false;
  connecting_ = false;
  pendingRx_.clear();
  socks_.Reset();
  socksPending_ = false;
  state_ = wsClosed;
}

void TWSocket::ApplyLinger() {
  // wsLingerNoSet keeps the system default.
  if (fd_ < 0 || lingerOnOff_ == wsLingerNoSet) return;
  linger l{};
  l.l_onoff = lingerOnOff_ == wsLingerOn ? 1 : 0;
  l.l_linger = lingerTimeout_;
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

void TWSocket::SetLingerOption() {
  if (fd_ < 0) throw ESocketException("Cannot set linger option at this time");
  ApplyLinger();
}

// ---- name lookup ----

void TWSocket::DnsLookup(const std::string& hostName) {
  // A new lookup replaces any lookup still running.
  CancelDnsLookup();
  dnsResult_.clear();
  std::weak_ptr<bool> alive = alive_;
  lookup_ = loop_.LookupHost(
      hostName, [this, alive](int error, const std::vector<EventLoop::ResolvedAddress>& addrs) {
        if (alive.expired()) return;
        lookup_ = 0;
        dnsAddresses_ = Addresses(addrs);
        // A success without any IP address counts as WSANO_DATA.
        if (error == 0 && dnsAddresses_.empty()) error = WSANO_DATA;
        // Connect compares its host with dnsResult_ to reuse dnsAddresses_ instead of looking the
        // name up again.
        if (error == 0) dnsResult_ = AddressText(dnsAddresses_.front());
        lastError_ = error;
        if (OnDnsLookupDone) Fire([&] { OnDnsLookupDone(this, error); });
      });
}

void TWSocket::CancelDnsLookup() {
  if (lookup_ != 0) loop_.CancelLookup(lookup_);
  lookup_ = 0;
}

// ---- connecting ----

void TWSocket::Connect() {
  // With a SOCKS server the TCP target is the proxy; addr_ and port_ are used later, inside the
  // exchange.
  if (fd_ >= 0 || connectLookup_ != 0) throw ESocketException("connect: socket already in use");
  const bool viaSocks = !socksServer_.empty();
  if (proto_ != "tcp") {
    throw ESocketException(viaSocks ? "tcp is the only protocol supported thru socks server"
                                    : "connect: unsupported protocol " + proto_);
  }
  const std::string& host = viaSocks ? socksServer_ : addr_;
  const std::string& service = viaSocks ? socksPort_ : port_;
  if (host.empty()) throw ESocketException("connect: " + ErrorText(WSAHOST_NOT_FOUND) + " ()");
  int port = 0;
  if (!ResolvePort(service, port))
    throw ESocketException("connect: cannot convert port '" + service + "'");
  // A name looked up just before (the engine's own lookup) is not looked up again: each of
  // its addresses is tried in turn.
  if (!dnsAddresses_.empty() && host == dnsResult_) {
    // Here ConnectTo runs inside Connect, so a failure to open the handle throws to the caller.
    candidates_ = dnsAddresses_;
    candidate_ = 0;
    candidatePort_ = port;
    return ConnectTo(candidates_.front(), port);
  }
  // Set before resolving so the state already reads connecting while the lookup runs.
  state_ = wsConnecting;
  Resolve(host, [this, port](int error, const std::vector<sockaddr_storage>& resolved) {
    // Inside the lookup callback there is no caller to catch an exception, so failures go through
    // ConnectFailed.
    if (error != 0) return ConnectFailed(error);
    candidates_ = resolved;
    candidate_ = 0;
    candidatePort_ = port;
    try {
      ConnectTo(candidates_.front(), port);
    } catch (const ESocketException&) {
      // lastError_ holds the socket() error when OpenHandle threw; otherwise WSAEINVAL.
      ConnectFailed(lastError_ != 0 ? lastError_ : WSAEINVAL);
    }
  });
}

void TWSocket::Resolve(const std::string& host, TResolved then) {
  // A literal address is answered synchronously, so then may run before Resolve returns. Only a
  // real lookup sets connectLookup_, which Close and ReleaseHandle cancel.
  sockaddr_storage address{};
  if (ParseAddress(host, address)) {
    then(0, {address});
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  connectLookup_ =
      loop_.LookupHost(host, [this, alive, then = std::move(then)](
                                 int error, const std::vector<EventLoop::ResolvedAddress>& addrs) {
        if (alive.expired()) return;
        connectLookup_ = 0;
        const std::vector<sockaddr_storage> resolved = Addresses(addrs);
        if (error == 0 && resolved.empty()) error = WSANO_DATA;
        then(error, resolved);
      });
}

void TWSocket::ConnectTo(const sockaddr_storage& address, int port) {
  sockaddr_storage sa = address;
  // The length passed to connect must match the family, set below for IPv6.
  socklen_t size = sizeof(sockaddr_in);
  bool unspecified = false;
  if (sa.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&sa);
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    size = sizeof(sockaddr_in6);
    unspecified = IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&sa);
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    unspecified = v4->sin_addr.s_addr == htonl(INADDR_ANY);
  }
  OpenHandle(sa.ss_family);
  state_ = wsConnecting;
  connecting_ = true;
  // Windows refuses 0.0.0.0 as a destination where Linux would quietly use the local host.
  if (unspecified) {
    // Posted rather than reported inline, so the failure never arrives inside Connect; the
    // generation guard confines it to this handle.
    PostGuarded([this] { ConnectFailed(WSAEADDRNOTAVAIL); });
    return;
  }
  // EINPROGRESS is the normal result of a non-blocking connect, and completion shows as
  // writability. Even an immediate success waits for that event, so the connect is reported from
  // the loop.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), size) == 0 || errno == EINPROGRESS) {
    Watch(false, true);
    return;
  }
  int err = WinsockErrorFromErrno(errno);
  // Immediate errors are deferred the same way; ConnectFailed may then try the next address.
  PostGuarded([this, err] { ConnectFailed(err); });
}

void TWSocket::CompleteConnect() {
  int err = 0;
  socklen_t len = sizeof err;
  // SO_ERROR reads the outcome of the non-blocking connect.
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  // A reset at this point means the connection was made and the peer has already dropped it
  // (a fast server can send and reset before this event runs): report the connection, then
  // its loss, as Windows does.
  bool resetAfterConnect = err == ECONNRESET || err == ECONNABORTED || err == EPIPE;
  if (err != 0 && !resetAfterConnect) {
    ConnectFailed(WinsockErrorFromErrno(err));
    return;
  }
  connecting_ = false;
  // From now on only read interest; write interest returns only while the send queue holds bytes.
  Watch(true, false);
  if (resetAfterConnect) {
    eofSeen_ = true;
    // Posted, so OnSessionConnected below runs before the close is reported.
    SchedulePeerClosed(WinsockErrorFromErrno(err));
  }
  // Through a proxy only the TCP leg is done. OnSocksConnected fires, then the exchange starts,
  // and OnSessionConnected waits for SocksSucceeded.
  if (!socksServer_.empty()) {
    socksPending_ = true;
    if (OnSocksConnected && !Fire([&] { OnSocksConnected(this, 0); })) return;
    StartSocksExchange();
    return;
  }
  state_ = wsConnected;
  if (OnSessionConnected) Fire([&] { OnSessionConnected(this, 0); });
}

void TWSocket::ConnectFailed(int error) {
  // Read before ReleaseHandle clears the rest of the connection state.
  bool viaSocks = !socksServer_.empty();
  ReleaseHandle();
  // A name with several addresses: the next one is tried before the attempt counts as failed.
  if (candidate_ + 1 < candidates_.size() && !socksPending_) {
    // With addresses A, B and C, a refusal from A tries B and then C; only the last failure is
    // reported.
    ++candidate_;
    try {
      // If the next handle cannot be opened, the fallback ends and the failure is reported.
      return ConnectTo(candidates_[candidate_], candidatePort_);
    } catch (const ESocketException&) {
    }
  }
  candidates_.clear();
  lastError_ = error;
  // Through a proxy, OnSocksConnected gets the failure first; OnSessionConnected follows unless
  // that handler released or destroyed the socket.
  if (viaSocks && OnSocksConnected && !Fire([&] { OnSocksConnected(this, error); })) return;
  if (OnSessionConnected) Fire([&] { OnSessionConnected(this, error); });
}

// ---- listening ----

void TWSocket::Listen() {
  if (!socksServer_.empty()) throw ESocketException("Listening is not supported thru socks server");
  if (proto_ != "tcp") throw ESocketException("listen: unsupported protocol " + proto_);
  if (fd_ >= 0) throw ESocketException("listen: socket already in use");
  sockaddr_storage sa{};
  // An empty address means every local IPv4 address.
  if (addr_.empty()) {
    sa.ss_family = AF_INET;
  } else if (!ParseAddress(addr_, sa)) {
    throw ESocketException("listen: " + ErrorText(WSAEINVAL) + " (" + addr_ + ")");
  }
  int port = 0;
  // An empty port binds port 0, which lets the system choose.
  if (!port_.empty() && !ResolvePort(port_, port))
    throw ESocketException("listen: cannot convert port '" + port_ + "'");
  socklen_t size = sizeof(sockaddr_in);
  if (sa.ss_family == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port = htons(static_cast<std::uint16_t>(port));
    size = sizeof(sockaddr_in6);
  } else {
    reinterpret_cast<sockaddr_in*>(&sa)->sin_port = htons(static_cast<std::uint16_t>(port));
  }
  OpenHandle(sa.ss_family);
  // The backlog is 5 pending connections.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), size) != 0 || ::listen(fd_, 5) != 0) {
    lastError_ = WinsockErrorFromErrno(errno);
    ReleaseHandle();
    throw ESocketException("Error " + std::to_string(lastError_) + " in function listen");
  }
  state_ = wsListening;
  // Incoming connections show up as readability.
  Watch(true, false);
}

int TWSocket::Accept() {
  // Calling Accept counts as serving the event, so OnFdReady does not pause, and a paused watch
  // resumes. The result is a new non-blocking fd the caller owns (for Dup), or -1 with lastError_.
  readServed_ = true;
  if (readPaused_) {
    readPaused_ = false;
    SetWantRead(true);
  }
  if (fd_ < 0 || state_ != wsListening) {
    lastError_ = WSAEINVAL;
    return -1;
  }
  int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) lastError_ = WinsockErrorFromErrno(errno);
  return fd;
}

void TWSocket::Dup(int handle) {
  // Takes ownership of the handle, typically one from Accept, and treats it as connected at once
  // without any callback.
  if (fd_ >= 0) ReleaseHandle();
  fd_ = handle;
  ++generation_;
  int flags = fcntl(fd_, F_GETFL, 0);
  fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  ApplyLinger();
  state_ = wsConnected;
  Watch(true, false);
}

bool TWSocket::HandleAddress(int handle, bool peer, std::string& address, int& port) {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  auto* any = reinterpret_cast<sockaddr*>(&sa);
  // Fails for no handle, a failing system call or a non-IP family; the port comes back in host
  // order.
  if (handle < 0 || (peer ? getpeername(handle, any, &len) : getsockname(handle, any, &len)) != 0)
    return false;
  char text[INET6_ADDRSTRLEN] = {};
  if (sa.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&sa);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (sa.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&sa);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  } else {
    return false;
  }
  address = text;
  return true;
}

bool TWSocket::GetSockName(std::string& address, int& port) const {
  return HandleAddress(fd_, false, address, port);
}

bool TWSocket::GetPeerName(std::string& address, int& port) const {
  return HandleAddress(fd_, true, address, port);
}

// ---- readiness ----

void TWSocket::OnFdReady(bool readable, bool writable) {
  // While connecting, any readiness, including an error, finishes the connect.
  if (connecting_) {
    CompleteConnect();
    return;
  }
  // Compared after the flush, which may fire OnDataSent or close; a changed generation makes the
  // readable flag stale.
  std::uint64_t generation = generation_;
  if (state_ == wsListening) {
    if (!readable) return;
    // Cleared so that an Accept from inside the handler can set it again.
    readServed_ = false;
    if (OnSessionAvailable) {
      if (!Fire([&] { OnSessionAvailable(this, 0); })) return;
    }
    // Like Windows, a pending connection is announced again only after Accept was called.
    if (!readServed_ && fd_ >= 0) {
      readPaused_ = true;
      SetWantRead(false);
    }
    return;
  }
  if (writable) {
    // Writing goes first, so queued bytes leave before a read handler queues more.
    FlushSendBuffer();
    if (generation != generation_) return;
  }
  if (readable) {
    // Readability belongs to whichever stage owns the socket: the SOCKS reply, the TLS handshake
    // or the user.
    if (socksPending_)
      SocksReadable();
    else if (tlsHandshaking_)
      TlsHandshakeStep();
    else
      DeliverReadable();
  }
}

void TWSocket::DeliverReadable() {
  if (fd_ < 0 || eofSeen_) return;
  if (!OnDataAvailable) {
    // Without a handler, data is read and discarded so level-triggered readiness does not spin;
    // end or error closes.
    DrainUnread();
    return;
  }
  readServed_ = false;
  if (!Fire([&] { OnDataAvailable(this, 0); })) return;
  // The handler may have closed the socket or met the end of the stream.
  if (fd_ < 0 || eofSeen_) return;
  // Re-posting goes on, one OnDataAvailable per loop turn, for as long as the handler keeps
  // reading and buffered bytes remain.
  if (RxPending() && readServed_) {
    // Bytes the system no longer announces (behind a SOCKS reply, inside TLS).
    PostGuarded([this] { DeliverReadable(); });
  } else if (!readServed_) {
    // The handler chose not to read: wait for its next Receive, as Windows does.
    readPaused_ = true;
    SetWantRead(false);
  }
}

void TWSocket::DrainUnread() {
  // Reads until EAGAIN and also drops pendingRx_; PeerClosed runs directly, so OnSessionClosed
  // fires inside this event.
  char scratch[16384];
  pendingRx_.clear();
  for (;;) {
    ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
    if (n > 0) continue;
    if (n == 0) {
      PeerClosed(0);
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) PeerClosed(WinsockErrorFromErrno(errno));
    return;
  }
}

std::int64_t TWSocket::Receive(void* buffer, std::size_t size) {
  // Any call counts as serving the read event and resumes a paused watch. Order: TLS, then bytes
  // that came behind the SOCKS reply, then the socket. The result is n > 0, 0 at the end (on every
  // later call too), or -1 with lastError_.
  readServed_ = true;
  if (readPaused_ && !eofSeen_) {
    readPaused_ = false;
    SetWantRead(true);
  }
  if (tls_) return ReceiveTls(buffer, size);
  // Served before the socket so bytes that came with the proxy's reply keep their order.
  if (!pendingRx_.empty()) {
    std::size_t n = std::min(size, pendingRx_.size());
    std::memcpy(buffer, pendingRx_.data(), n);
    pendingRx_.erase(0, n);
    return static_cast<std::int64_t>(n);
  }
  if (fd_ < 0 || state_ != wsConnected) {
    lastError_ = WSAENOTCONN;
    return -1;
  }
  if (eofSeen_) return 0;
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n > 0) return n;
    if (n == 0) {
      // The caller gets 0 now and OnSessionClosed later from the loop.
      eofSeen_ = true;
      SetWantRead(false);
      SchedulePeerClosed(0);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      lastError_ = WSAEWOULDBLOCK;
      return -1;
    }
    lastError_ = WinsockErrorFromErrno(errno);
    // A hard error also ends reading and is reported through the same posted close.
    eofSeen_ = true;
    SetWantRead(false);
    SchedulePeerClosed(lastError_);
    return -1;
  }
}

void TWSocket::SchedulePeerClosed(int error) {
  // The generation guard keeps a close that already happened from being reported twice.
  PostGuarded([this, error] { PeerClosed(error); });
}

void TWSocket::PeerClosed(int error) {
  // OnSessionClosed fires only for a connected socket; failures while connecting or in SOCKS are
  // reported through their own events.
  bool wasConnected = IsConnectedState(state_);
  ReleaseHandle();
  lastError_ = error;
  if (wasConnected && OnSessionClosed) Fire([&] { OnSessionClosed(this, error); });
}

// ---- sending ----

std::int64_t TWSocket::QueueBytes(const void* buffer, std::size_t size, bool urgent) {
  // Copies the bytes; sendQueued_ counts the unsent bytes of every segment, and an empty buffer is
  // not queued.
  if (size == 0) return 0;
  Segment seg;
  seg.bytes.assign(static_cast<const char*>(buffer), size);
  seg.urgent = urgent;
  sendQueue_.push_back(std::move(seg));
  sendQueued_ += size;
  return static_cast<std::int64_t>(size);
}

std::int64_t TWSocket::Send(const void* buffer, std::size_t size) {
  // Refused during the TLS handshake, when only handshake records may go out. On success the whole
  // size counts as accepted, sent or queued.
  if (fd_ < 0 || state_ != wsConnected || tlsHandshaking_) {
    lastError_ = WSAENOTCONN;
    return -1;
  }
  if (tls_) return SendTls(buffer, size);
  // Owes one OnDataSent once the queue is empty.
  dataSentPending_ = true;
  const bool urgent = sendFlags_ == wsSendUrgent;
  std::size_t written = 0;
  lastError_ = 0;
  // Writes directly only when nothing is queued, to keep the order; urgent data always goes
  // through the queue so MSG_OOB applies.
  if (sendQueue_.empty() && !urgent) {
    // Nothing waits before it: write straight from the caller's buffer, queue only the rest.
    const char* p = static_cast<const char*>(buffer);
    while (written < size) {
      ssize_t n = ::send(fd_, p + written, size - written, MSG_NOSIGNAL);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // A send returning 0 counts as would-block.
      lastError_ = n < 0 ? WinsockErrorFromErrno(errno) : WSAEWOULDBLOCK;
      break;
    }
    // On a hard error the bytes are not queued, the close is posted and the call returns -1.
    if (lastError_ != 0 && lastError_ != WSAEWOULDBLOCK) {
      int err = lastError_;
      eofSeen_ = true;
      SetWantWrite(false);
      SchedulePeerClosed(err);
      return -1;
    }
  }
  QueueBytes(static_cast<const char*>(buffer) + written, size - written, urgent);
  // With write interest on, FlushSendBuffer empties the queue on the next writable event.
  if (wantWrite_) return static_cast<std::int64_t>(size);  // the writable event carries on
  while (!sendQueue_.empty()) {
    if (!WriteSegment(sendQueue_.front())) break;
  }
  if (fd_ < 0) return -1;
  if (lastError_ != 0 && lastError_ != WSAEWOULDBLOCK && !sendQueue_.empty()) {
    int err = lastError_;
    eofSeen_ = true;
    SetWantWrite(false);
    SchedulePeerClosed(err);
    return -1;
  }
  // When all is out, OnDataSent is posted, never fired inside Send; otherwise writability takes
  // over.
  if (sendQueue_.empty())
    NotifyDataSentLater();
  else
    SetWantWrite(true);
  return static_cast<std::int64_t>(size);
}

// Writes as much of seg as the system takes; true when the segment is gone.
bool TWSocket::WriteSegment(Segment& seg) {
  // offset keeps partial progress so the next call resumes mid-segment, and sendQueued_ shrinks
  // with every byte sent.
  lastError_ = 0;
  while (seg.offset < seg.bytes.size()) {
    int flags = MSG_NOSIGNAL | (seg.urgent ? MSG_OOB : 0);
    ssize_t n = ::send(fd_, seg.bytes.data() + seg.offset, seg.bytes.size() - seg.offset, flags);
    if (n > 0) {
      seg.offset += static_cast<std::size_t>(n);
      sendQueued_ -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    lastError_ = n < 0 ? WinsockErrorFromErrno(errno) : WSAEWOULDBLOCK;
    return false;
  }
  sendQueue_.pop_front();
  return true;
}

void TWSocket::FlushSendBuffer() {
  // On a hard error, during SOCKS the exchange fails; otherwise OnDataSent gets the error, then
  // the session closes unless that handler released the socket.
  while (!sendQueue_.empty()) {
    if (WriteSegment(sendQueue_.front())) continue;
    if (lastError_ == WSAEWOULDBLOCK) return;
    int err = lastError_;
    SetWantWrite(false);
    if (socksPending_) return SocksFailed(err, "data send error");
    if (OnDataSent && dataSentPending_ && !Fire([&] { OnDataSent(this, err); })) return;
    PeerClosed(err);
    return;
  }
  SetWantWrite(false);
  // Proxy requests are the socket's own bytes, so no OnDataSent is fired for them.
  if (dataSentPending_ && !socksPending_) {
    dataSentPending_ = false;
    if (OnDataSent) Fire([&] { OnDataSent(this, 0); });
  }
}

void TWSocket::NotifyDataSentLater() {
  // Several Sends in one loop turn give one OnDataSent, since the first task clears the flag.
  PostGuarded([this] {
    if (!dataSentPending_ || !sendQueue_.empty() || state_ != wsConnected) return;
    dataSentPending_ = false;
    if (OnDataSent) Fire([&] { OnDataSent(this, 0); });
  });
}

// Queue [A half sent, B, C] keeps A and drops B and C; [A unsent, B] drops both. sendQueued_ loses
// the unsent part of each dropped segment.
void TWSocket::DeleteBufferedData() {
  // TLS records cannot be dropped without breaking the stream.
  if (tls_) return;
  // A segment that is partly out must be finished, or the peer sees a torn command.
  while (sendQueue_.size() > (sendQueue_.empty() || sendQueue_.front().offset == 0 ? 0u : 1u)) {
    sendQueued_ -= sendQueue_.back().bytes.size() - sendQueue_.back().offset;
    sendQueue_.pop_back();
  }
}

// ---- closing ----

void TWSocket::Close() {
  if (lookup_ != 0) CancelDnsLookup();
  // Without a handle there is only a pending connect lookup to cancel, and no event fires.
  if (fd_ < 0) {
    // A connect may be waiting for its name.
    if (connectLookup_ != 0) loop_.CancelLookup(connectLookup_);
    connectLookup_ = 0;
    state_ = wsClosed;
    return;
  }
  bool wasConnected = IsConnectedState(state_);
  if (wasConnected) {
    // Reads leftover TLS input, then queues close_notify through the sink.
    if (tls_ && !tlsHandshaking_ && !eofSeen_) {
      // Bytes left unread (a session ticket) would make the system answer with a reset, and
      // a reset can overtake the last data still on its way.
      char scratch[4096];
      TTlsStream::TStatus status;
      while (tls_->Read(scratch, sizeof scratch, status) > 0) {
      }
      tls_->Shutdown();
    }
    // Plain sockets get one non-blocking attempt; bytes still queued are dropped by ReleaseHandle.
    while (!sendQueue_.empty() && WriteSegment(sendQueue_.front())) {
    }
    // TLS waits up to about 2 s for close_notify to leave.
    if (tls_) DrainBeforeClose();
    ::shutdown(fd_, SHUT_WR);
  }
  int lingering = -1;
  std::unique_ptr<TTlsStream> tls;
  // A connected TLS stream keeps its fd and stream for the lingering drainer; fd_ = -1 stops
  // ReleaseHandle from closing it.
  if (wasConnected && tls_) {
    lingering = fd_;
    fd_ = -1;
    tls = std::move(tls_);
  }
  ReleaseHandle();
  if (lingering >= 0) CloseWhenPeerDone(lingering, std::move(tls));
  // OnSessionClosed with 0 fires inside Close, after the handle is released.
  if (wasConnected && OnSessionClosed) Fire([&] { OnSessionClosed(this, 0); });
}

void TWSocket::ShutDown(int how) {
  if (fd_ < 0) return;
  ::shutdown(fd_, how >= 2 ? SHUT_RDWR : (how == 1 ? SHUT_WR : SHUT_RD));
  if (readPaused_) {
    readPaused_ = false;
    SetWantRead(true);
  }
}

void TWSocket::ProcessMessages(int waitMs) {
  // Handlers may run inside this call.
  loop_.ProcessPending(waitMs);
}

// ---- TLS ----

void TWSocket::StartTls(TTlsContext& context, const std::string& serverName, bool resume) {
  if (fd_ < 0 || state_ != wsConnected || tls_)
    throw ESocketException("TLS: the socket is not a plain connection");
  // Nothing can precede the server's part of the handshake.
  pendingRx_.clear();
  cipherError_ = 0;
  // Every record TLS produces goes through SendCipher and so through the socket's queue.
  tls_ = std::make_unique<TTlsStream>(
      context, fd_, serverName, resume,
      [this](const char* data, std::size_t size) { SendCipher(data, size); });
  tlsHandshaking_ = true;
  // The handshake needs to read regardless of a pause the user set.
  if (readPaused_) readPaused_ = false;
  SetWantRead(true);
  // The first flight goes out from the loop, so OnTlsDone never fires inside this call.
  PostGuarded([this] { TlsHandshakeStep(); });
}

void TWSocket::TlsHandshakeStep() {
  // Runs from the first post and from readable events. WantRead keeps waiting unless a send failed
  // (cipherError_), which ends the handshake as failed. Any failure is kTlsHandshakeFailed; the
  // detail is in the stream's ErrorText.
  if (!tls_ || !tlsHandshaking_) return;
  const TTlsStream::TStatus status = tls_->Handshake();
  if (status == TTlsStream::TStatus::WantRead && cipherError_ == 0) {
    SetWantRead(true);
    return;
  }
  tlsHandshaking_ = false;
  const int error =
      status == TTlsStream::TStatus::Done && cipherError_ == 0 ? 0 : kTlsHandshakeFailed;
  lastError_ = error;
  if (OnTlsDone && !Fire([&] { OnTlsDone(this, error); })) return;
  // Data that came with the last handshake flight sits inside TLS without a readable event, so
  // delivery is posted.
  if (error == 0 && fd_ >= 0 && RxPending()) PostGuarded([this] { DeliverReadable(); });
}

// Records go straight to the system while nothing waits before them; the rest is queued for
// the writable event, like any other bytes.
void TWSocket::SendCipher(const char* data, std::size_t size) {
  // After the first send error further records are dropped; SendTls or the handshake reports that
  // error.
  if (fd_ < 0 || cipherError_ != 0) return;
  std::size_t written = 0;
  if (sendQueue_.empty()) {
    while (written < size) {
      const ssize_t n = ::send(fd_, data + written, size - written, MSG_NOSIGNAL);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // A hard error is recorded; EAGAIN falls through to queueing.
      if (n < 0 && errno != EAGAIN) {
        cipherError_ = WinsockErrorFromErrno(errno);
        return;
      }
      break;
    }
  }
  // The rest is queued with write interest, so records stay in order behind earlier queued bytes.
  if (written < size) {
    QueueBytes(data + written, size - written, false);
    SetWantWrite(true);
  }
}

std::int64_t TWSocket::SendTls(const void* buffer, std::size_t size) {
  // Write encrypts everything at once, with records sent or queued through SendCipher. OnDataSent
  // is posted if nothing was left queued, otherwise it comes from FlushSendBuffer.
  dataSentPending_ = true;
  lastError_ = 0;
  if (!tls_->Write(buffer, size) || cipherError_ != 0) {
    lastError_ = cipherError_ != 0 ? cipherError_ : kTlsProtocolError;
    eofSeen_ = true;
    SetWantWrite(false);
    SchedulePeerClosed(lastError_);
    return -1;
  }
  if (sendQueue_.empty()) NotifyDataSentLater();
  return static_cast<std::int64_t>(size);
}

std::int64_t TWSocket::ReceiveTls(void* buffer, std::size_t size) {
  if (fd_ < 0 || state_ != wsConnected || tlsHandshaking_) {
    // During the handshake a read is only premature, hence WSAEWOULDBLOCK.
    lastError_ = tlsHandshaking_ ? WSAEWOULDBLOCK : WSAENOTCONN;
    return -1;
  }
  if (eofSeen_) return 0;
  TTlsStream::TStatus status;
  const std::size_t n = tls_->Read(buffer, size, status);
  // Recorded for RxPending: after an empty read, bytes held inside TLS no longer count as
  // deliverable.
  tlsDry_ = n == 0;
  if (n > 0) return static_cast<std::int64_t>(n);
  switch (status) {
    case TTlsStream::TStatus::WantRead:
    // Treated as nothing to read now.
    case TTlsStream::TStatus::Done:
      lastError_ = WSAEWOULDBLOCK;
      return -1;
    case TTlsStream::TStatus::Closed:
      // Answered in kind, so the server sees a complete shutdown.
      tls_->Shutdown();
      eofSeen_ = true;
      SetWantRead(false);
      SchedulePeerClosed(0);
      return 0;
    case TTlsStream::TStatus::Failed:
      break;
  }
  // Truncated tells a close without close_notify from other TLS failures.
  lastError_ = tls_->Truncated() ? kTlsTruncated : kTlsProtocolError;
  eofSeen_ = true;
  SetWantRead(false);
  SchedulePeerClosed(lastError_);
  return -1;
}

// What the peer still sends after our close_notify (its own, a session ticket that the next
// data connection resumes with) is read until it closes too: closing with unread bytes would
// reset the connection, and the reset can destroy our last records before the peer has read
// them. The socket object is free for its next connection meanwhile.
void TWSocket::CloseWhenPeerDone(int fd, std::unique_ptr<TTlsStream> tls) {
  // Holds the descriptor and stream until the peer finishes or the timer ends the wait.
  struct Lingering {
    Lingering(int handle, std::unique_ptr<TTlsStream> stream)
        : fd(handle), tls(std::move(stream)) {}
    Lingering(const Lingering&) = delete;
    Lingering& operator=(const Lingering&) = delete;
    // The stream is freed before the fd is closed, since its socket BIO reads from that fd.
    ~Lingering() {
      tls.reset();
      ::close(fd);
    }
    // True while the peer may send more.
    bool Drain() {
      char scratch[4096];
      // Reads through TLS until it wants more; once TLS has closed or failed, reads raw bytes
      // until the end. True only on EAGAIN.
      for (;;) {
        if (tls) {
          TTlsStream::TStatus status;
          if (tls->Read(scratch, sizeof scratch, status) > 0) continue;
          if (status == TTlsStream::TStatus::WantRead) return true;
          tls.reset();  // closed or failed: what follows is not ours to read
          continue;
        }
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
      }
    }
    int fd;
    std::unique_ptr<TTlsStream> tls;
    EventLoop::WatchId watch = 0;
    EventLoop::TimerId timer = 0;
  };
  if (tls) {
    // The queue belonged to the socket object, so records now go out with one non-blocking send
    // each, and the results are ignored.
    tls->SetSink([fd](const char* data, std::size_t size) {
      [[maybe_unused]] const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    });
  }
  // The watch and timer callbacks each hold a copy. finish removes both from a posted task, never
  // inside the watch's own callback; dropping the last copy runs the destructor. The weak pointer
  // makes a second finish, from the drainer and the timer, do nothing.
  auto lingering = std::make_shared<Lingering>(fd, std::move(tls));
  EventLoop& loop = loop_;
  auto finish = [&loop, weak = std::weak_ptr<Lingering>(lingering)] {
    loop.Post([&loop, weak] {
      auto l = weak.lock();
      if (!l) return;
      loop.RemoveWatch(l->watch);
      loop.RemoveTimer(l->timer);  // frees the last owner
    });
  };
  lingering->watch = loop.WatchFd(fd, true, false, [lingering, finish](int, bool, bool) {
    if (!lingering->Drain()) finish();
  });
  // Caps the wait at kLingerMs even if the peer never closes.
  lingering->timer = loop.AddTimer(kLingerMs, [lingering, finish] { finish(); });
}

bool TWSocket::RxPending() const {
  // What waits inside TLS counts only while the last read found data: after a read that
  // wanted more, the rest of a record is all there is, and only the socket can bring more.
  return !pendingRx_.empty() || (tls_ && !tlsHandshaking_ && !tlsDry_ && tls_->HasPending());
}

// close_notify and what precedes it must reach the peer, or it takes the stream for cut
// short; the few bytes left are waited for a moment.
void TWSocket::DrainBeforeClose() {
  // Polls in 50 ms steps for at most 40 rounds, counting rounds rather than measured time, and
  // stops early on a hard send error.
  const std::int64_t deadline = 2000;
  std::int64_t waited = 0;
  while (!sendQueue_.empty() && waited < deadline) {
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 50) < 0 && errno != EINTR) return;
    waited += 50;
    while (!sendQueue_.empty() && WriteSegment(sendQueue_.front())) {
    }
    if (lastError_ != 0 && lastError_ != WSAEWOULDBLOCK) return;
  }
}

// ---- SOCKS client ----

void TWSocket::StartSocksExchange() {
  // Bytes before the exchange are dropped; port_ is the final destination's port.
  pendingRx_.clear();
  int port = 0;
  if (!ResolvePort(port_, port)) {
    SocksFailed(socksHostResolutionFailed, std::string(ESocketException::ClassName()) +
                                               ": cannot convert port '" + port_ + "'");
    return;
  }
  // Only level 4 carries an address; 4A and 5 leave the name to the proxy.
  if (socksLevel_ != "4") return BeginSocks(port, nullptr);
  // Level 4 resolves locally and needs IPv4: a host with only IPv6 addresses fails with
  // WSANO_DATA.
  Resolve(addr_, [this, port](int error, const std::vector<sockaddr_storage>& addresses) {
    in_addr address{};
    if (error == 0 && !FirstIPv4(addresses, address)) error = WSANO_DATA;
    if (error != 0) {
      SocksFailed(socksHostResolutionFailed, std::string(ESocketException::ClassName()) + ": " +
                                                 ErrorText(error) + " (" + addr_ + ")");
      return;
    }
    BeginSocks(port, &address);
  });
}

void TWSocket::BeginSocks(int port, const in_addr* address) {
  // The settings are copied for each exchange, so later changes do not affect a running one.
  TSocksClient::TSettings settings;
  settings.level = socksLevel_;
  settings.usercode = socksUsercode_;
  settings.password = socksPassword_;
  settings.authentication = socksAuthentication_;
  RunSocksStep(socks_.Begin(settings, addr_, port, address));
}

void TWSocket::SocksReadable() {
  // One recv per event; the rest arrives with the next readable event. A close with 0 bytes is
  // reported as WSAECONNABORTED.
  char buf[2048];
  ssize_t n;
  do {
    n = ::recv(fd_, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EAGAIN) return;
  if (n <= 0) {
    RunSocksStep(socks_.Closed(n == 0 ? WSAECONNABORTED : WinsockErrorFromErrno(errno)));
    return;
  }
  RunSocksStep(socks_.Received(std::string_view(buf, static_cast<std::size_t>(n))));
}

void TWSocket::RunSocksStep(TSocksClient::TStep step) {
  // The authentication event fires before the step is acted on, and the step is dropped when that
  // handler releases the socket.
  if (step.authState && OnSocksAuthState && !Fire([&] { OnSocksAuthState(this, *step.authState); }))
    return;
  switch (step.next) {
    case TSocksClient::TStep::TNext::Wait:
      return;
    case TSocksClient::TStep::TNext::Send:
      QueueBytes(step.bytes.data(), step.bytes.size(), false);
      FlushSendBuffer();
      return;
    case TSocksClient::TStep::TNext::Granted:
      // Bytes behind the proxy's reply go to pendingRx_ before success, so Receive returns them
      // first.
      pendingRx_ = std::move(step.bytes);
      SocksSucceeded();
      return;
    case TSocksClient::TStep::TNext::Failed:
      SocksFailed(step.error, step.text);
      return;
  }
}

void TWSocket::SocksSucceeded() {
  // For a proxied connection OnSessionConnected fires only here; leftover bytes are delivered by a
  // post because the system will not announce them.
  socksPending_ = false;
  state_ = wsConnected;
  if (OnSessionConnected && !Fire([&] { OnSessionConnected(this, 0); })) return;
  if (!pendingRx_.empty()) PostGuarded([this] { DeliverReadable(); });
}

void TWSocket::SocksFailed(int error, const std::string& text) {
  // Releases the handle before the handlers run; OnSocksError comes first, then OnSessionConnected
  // with the same error unless that handler released the socket.
  ReleaseHandle();
  lastError_ = error;
  if (OnSocksError && !Fire([&] { OnSocksError(this, error, text); })) return;
  if (OnSessionConnected) Fire([&] { OnSessionConnected(this, error); });
}

}  // namespace kaminex
