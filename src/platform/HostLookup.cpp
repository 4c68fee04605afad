/*
 * Resolves host names with getaddrinfo and reports errors as the Winsock numbers that
 * EventLoop::LookupCallback uses. ResolveHost does the blocking work and copies each address into
 * a fixed-size sockaddr_storage. StartHostLookup runs ResolveHost on a detached thread and hands
 * the result to done on that thread.
 */
#include "platform/HostLookup.h"

#include <netdb.h>

#include <cstring>
#include <system_error>
#include <thread>

namespace kaminex {
namespace {

constexpr int kWsaNoBufs = 10055;
constexpr int kWsaHostNotFound = 11001;
constexpr int kWsaTryAgain = 11002;
constexpr int kWsaNoRecovery = 11003;
constexpr int kWsaNoData = 11004;

// Owns the list that getaddrinfo fills in through out() and frees it on every return path. Copying
// is deleted so the list is freed once.
class AddrInfoList {
 public:
  AddrInfoList() = default;
  ~AddrInfoList() {
    if (list_) freeaddrinfo(list_);
  }
  AddrInfoList(const AddrInfoList&) = delete;
  AddrInfoList& operator=(const AddrInfoList&) = delete;
  addrinfo** out() { return &list_; }
  const addrinfo* get() const { return list_; }

 private:
  addrinfo* list_ = nullptr;
};

}  // namespace

int WinsockErrorOfResolver(int eaiError) {
  switch (eaiError) {
    case 0:
      return 0;
    case EAI_NONAME:
      return kWsaHostNotFound;
#ifdef EAI_NODATA
    case EAI_NODATA:
      return kWsaNoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      return kWsaNoData;
#endif
    case EAI_AGAIN:
      return kWsaTryAgain;
    case EAI_MEMORY:
      return kWsaNoBufs;
    default:  // EAI_FAIL, EAI_SYSTEM and the ones only a wrong call can cause
      return kWsaNoRecovery;
  }
}

int ResolveHost(const std::string& host, ResolvedAddresses& out) {
  out.clear();
  // A name with a NUL in it would be looked up cut short: refuse it instead.
  if (host.empty() || host.find('\0') != std::string::npos) return kWsaHostNotFound;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // With hints at AF_UNSPEC, both IPv4 and IPv6 results come back.
  hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
  AddrInfoList list;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, list.out());
  if (rc != 0) return WinsockErrorOfResolver(rc);
  for (const addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
    // An entry longer than sockaddr_storage would not fit in a.addr and is skipped.
    if (!ai->ai_addr || ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    EventLoop::ResolvedAddress a;
    std::memcpy(&a.addr, ai->ai_addr, ai->ai_addrlen);
    a.len = ai->ai_addrlen;
    out.push_back(a);
  }
  // If every entry was skipped, the lookup is reported as having no address (11004).
  return out.empty() ? kWsaNoData : 0;
}

void StartHostLookup(std::string host, std::function<void(int, ResolvedAddresses)> done) {
  try {
    // The host is moved into the thread. The thread is detached, so nothing ever waits for it or
    // joins it.
    std::thread([host = std::move(host), done]() mutable {
      ResolvedAddresses addrs;
      const int error = ResolveHost(host, addrs);
      done(error, std::move(addrs));
    }).detach();
  } catch (const std::system_error&) {
    done(kWsaNoBufs, {});
  }
}

}  // namespace kaminex
