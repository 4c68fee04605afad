#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/TSocksClient.h"
#include "engine/TTlsStream.h"
#include "platform/EventLoop.h"

namespace kaminex {

enum TSocketState : std::uint8_t {
  wsInvalidState,
  wsOpened,
  wsBound,
  wsConnecting,
  wsConnected,
  wsAccepting,
  wsListening,
  wsClosed,
};

enum TSocketLingerOnOff : std::uint8_t { wsLingerOff, wsLingerOn, wsLingerNoSet };
enum TSocketSendFlags : std::uint8_t { wsSendNormal, wsSendUrgent };

// Raised by immediate socket calls that cannot be carried out (bad settings, an address that
// cannot be resolved); asynchronous failures come as error numbers with the events instead.
class ESocketException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  static const char* ClassName() { return "ESocketException"; }
};

// An asynchronous TCP stream socket driven by the event loop, with an internal send buffer and
// a SOCKS 4/4A/5 client. Every event fires on the loop thread. Names given to Connect (the
// destination, the SOCKS server, a SOCKS 4 destination) are looked up through the loop, so a
// slow name server never holds the loop up; a failed lookup ends the connect like a refusal.
class TWSocket {
 public:
  using TErrorEvent = std::function<void(TWSocket* sender, int error)>;
  using TSocksAuthStateEvent = std::function<void(TWSocket* sender, TSocksAuthState state)>;
  using TSocksErrorEvent = std::function<void(TWSocket* sender, int error, const std::string& msg)>;
  using TNotifyEvent = std::function<void(TWSocket* sender)>;

  explicit TWSocket(EventLoop& loop);
  ~TWSocket();
  TWSocket(const TWSocket&) = delete;
  TWSocket& operator=(const TWSocket&) = delete;

  // Settings.
  const std::string& Addr() const { return addr_; }
  void SetAddr(const std::string& addr) { addr_ = addr; }
  const std::string& Port() const { return port_; }
  void SetPort(const std::string& port) { port_ = port; }
  const std::string& Proto() const { return proto_; }
  void SetProto(const std::string& proto) { proto_ = proto; }
  TSocketState State() const { return state_; }
  int LastError() const { return lastError_; }
  const std::string& DnsResult() const { return dnsResult_; }
  TSocketLingerOnOff LingerOnOff() const { return lingerOnOff_; }
  void SetLingerOnOff(TSocketLingerOnOff value) { lingerOnOff_ = value; }
  int LingerTimeout() const { return lingerTimeout_; }
  void SetLingerTimeout(int seconds) { lingerTimeout_ = seconds; }
  TSocketSendFlags SendFlags() const { return sendFlags_; }
  void SetSendFlags(TSocketSendFlags flags) { sendFlags_ = flags; }

  // SOCKS settings; server, port and level may only change while the socket is closed.
  const std::string& SocksServer() const { return socksServer_; }
  void SetSocksServer(const std::string& server);
  const std::string& SocksPort() const { return socksPort_; }
  void SetSocksPort(const std::string& port);
  const std::string& SocksLevel() const { return socksLevel_; }
  void SetSocksLevel(const std::string& level);
  const std::string& SocksUsercode() const { return socksUsercode_; }
  void SetSocksUsercode(const std::string& user) { socksUsercode_ = user; }
  const std::string& SocksPassword() const { return socksPassword_; }
  void SetSocksPassword(const std::string& password) { socksPassword_ = password; }
  TSocksAuthentication SocksAuthentication() const { return socksAuthentication_; }
  void SetSocksAuthentication(TSocksAuthentication value) { socksAuthentication_ = value; }
  // Copies the six SOCKS settings of another socket.
  void CopySocksSettings(const TWSocket& from);

  // Operations.
  void DnsLookup(const std::string& hostName);
  void CancelDnsLookup();
  void Connect();
  // Listens on Addr (an IPv4 or IPv6 address) and Port.
  void Listen();
  // Local / remote address of the open handle; false when there is none.
  bool GetSockName(std::string& address, int& port) const;
  bool GetPeerName(std::string& address, int& port) const;
  // The same for any handle (an accepted one not yet given to a socket).
  static bool HandleAddress(int handle, bool peer, std::string& address, int& port);
  // Returns the accepted handle or -1 (LastError set).
  int Accept();
  // Drive an accepted, connected handle.
  void Dup(int handle);
  // Bytes read, 0 when the peer has closed, or -1 with LastError (10035 = nothing there yet).
  std::int64_t Receive(void* buffer, std::size_t size);
  // Appends to the send buffer; returns size or -1 (10057 when not connected).
  std::int64_t Send(const void* buffer, std::size_t size);
  std::int64_t SendStr(const std::string& text) { return Send(text.data(), text.size()); }
  std::size_t BufferedBytes() const { return sendQueued_; }
  void DeleteBufferedData();
  void Close();
  // How = 1 (send side) or 2 (both).
  void ShutDown(int how);
  void SetLingerOption();
  // Delivers what the loop has pending for at most waitMs.
  void ProcessMessages(int waitMs = 0);
  int Handle() const { return fd_; }

  // Turns the connected socket into a TLS client connection; OnTlsDone reports the end of the
  // handshake (0, or kTlsHandshakeFailed with the reason in Tls()->ErrorText()). Until then no
  // data is delivered; afterwards Receive and Send carry plain bytes, urgent data goes in band,
  // and Close sends close_notify first.
  void StartTls(TTlsContext& context, const std::string& serverName, bool resume = false);
  // The TLS layer of the connection, or nullptr.
  const TTlsStream* Tls() const { return tls_.get(); }
  bool TlsHandshaking() const { return tlsHandshaking_; }

  // Events.
  TErrorEvent OnDnsLookupDone;
  TErrorEvent OnSessionConnected;
  TErrorEvent OnSessionAvailable;
  TErrorEvent OnDataAvailable;
  TErrorEvent OnDataSent;
  TErrorEvent OnSessionClosed;
  TErrorEvent OnSocksConnected;
  TSocksAuthStateEvent OnSocksAuthState;
  TSocksErrorEvent OnSocksError;
  TNotifyEvent OnError;
  TErrorEvent OnTlsDone;

 private:
  struct Segment {
    std::string bytes;
    std::size_t offset = 0;
    bool urgent = false;
  };
  using TResolved = std::function<void(int error, const std::vector<sockaddr_storage>& addresses)>;

  void OpenHandle(int family);
  void Watch(bool wantRead, bool wantWrite);
  void SetWantRead(bool on);
  void SetWantWrite(bool on);
  void ReleaseHandle();
  // Resolves host (an address at once, a name through the loop's lookup: every IPv4 and IPv6
  // address), then calls then; a lookup still running when the handle is released is dropped.
  void Resolve(const std::string& host, TResolved then);
  void ConnectTo(const sockaddr_storage& address, int port);
  void OnFdReady(bool readable, bool writable);
  void CompleteConnect();
  void ConnectFailed(int error);
  void DeliverReadable();
  void DrainUnread();
  void FlushSendBuffer();
  bool WriteSegment(Segment& seg);
  void NotifyDataSentLater();
  void PeerClosed(int error);
  void SchedulePeerClosed(int error);
  std::int64_t QueueBytes(const void* buffer, std::size_t size, bool urgent);
  void ApplyLinger();
  void PostGuarded(std::function<void()> fn);

  // TLS: the handshake's steps, records on their way out, the plain side of the data path.
  void TlsHandshakeStep();
  void SendCipher(const char* data, std::size_t size);
  std::int64_t SendTls(const void* buffer, std::size_t size);
  std::int64_t ReceiveTls(void* buffer, std::size_t size);
  bool RxPending() const;
  void DrainBeforeClose();
  void CloseWhenPeerDone(int fd, std::unique_ptr<TTlsStream> tls);

  // The SOCKS exchange, driven through socks_.
  void StartSocksExchange();
  void BeginSocks(int port, const in_addr* address);
  void SocksReadable();
  void RunSocksStep(TSocksClient::TStep step);
  void SocksSucceeded();
  void SocksFailed(int error, const std::string& text);

  // Fires an event, keeping a throwing handler from unwinding into the loop. Returns false
  // when the socket was destroyed or given another connection by the handler.
  template <typename Fn>
  bool Fire(Fn&& fn);

  EventLoop& loop_;
  std::shared_ptr<bool> alive_;
  int fd_ = -1;
  EventLoop::WatchId watch_ = 0;
  bool wantRead_ = false;
  bool wantWrite_ = false;
  bool connecting_ = false;  // TCP connect in progress (to the server or the SOCKS server)
  std::uint64_t generation_ = 0;
  TSocketState state_ = wsClosed;
  int lastError_ = 0;

  std::string addr_;
  std::string port_;
  std::string proto_ = "tcp";
  std::string dnsResult_;
  std::vector<sockaddr_storage> dnsAddresses_;  // of the last DnsLookup
  std::vector<sockaddr_storage> candidates_;    // the addresses a Connect tries in turn
  std::size_t candidate_ = 0;
  int candidatePort_ = 0;
  EventLoop::LookupId lookup_ = 0;         // DnsLookup
  EventLoop::LookupId connectLookup_ = 0;  // a name Connect needs
  TSocketLingerOnOff lingerOnOff_ = wsLingerNoSet;
  int lingerTimeout_ = 0;
  TSocketSendFlags sendFlags_ = wsSendNormal;

  std::deque<Segment> sendQueue_;
  std::size_t sendQueued_ = 0;
  bool dataSentPending_ = false;
  bool readServed_ = false;
  bool readPaused_ = false;
  bool eofSeen_ = false;
  std::string pendingRx_;  // bytes that came behind the SOCKS reply

  std::string socksServer_;
  std::string socksPort_;
  std::string socksLevel_ = "5";
  std::string socksUsercode_;
  std::string socksPassword_;
  TSocksAuthentication socksAuthentication_ = socksNoAuthentication;
  TSocksClient socks_;
  bool socksPending_ = false;  // connected to the proxy, its grant not yet there

  std::unique_ptr<TTlsStream> tls_;
  bool tlsHandshaking_ = false;
  int cipherError_ = 0;  // a send of TLS records failed
  bool tlsDry_ = false;  // the last read of plain bytes wanted more from the socket
};

}  // namespace kaminex
