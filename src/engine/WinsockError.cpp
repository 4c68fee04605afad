/*
 * Translates POSIX errno values into WinSock error codes and gives a fixed English text for a
 * WinSock code. WinsockErrorFromErrno folds several errno values onto one code and sends every
 * value it does not list to WSAEINVAL. ErrorText looks a code up in a table built once, on its
 * first call. Every code WinsockErrorFromErrno can return has an entry there, so ErrorText of its
 * result never falls back to the default text.
 */
#include "engine/WinsockError.h"

#include <cerrno>
#include <unordered_map>

namespace kaminex {

int WinsockErrorFromErrno(int err) {
  switch (err) {
    // Zero means no error and stays zero, so a success result can pass through without a check.
    case 0:
      return 0;
    case EINTR:
      return WSAEINTR;
    case EBADF:
      return WSAEBADF;
    // Both permission errors become one code, so a caller cannot tell EPERM from EACCES after
    // mapping.
    case EACCES:
    case EPERM:
      return WSAEACCES;
    case EFAULT:
      return WSAEFAULT;
    case EINVAL:
      return WSAEINVAL;
    // The per-process and the system-wide open-file limits both become WSAEMFILE.
    case EMFILE:
    case ENFILE:
      return WSAEMFILE;
    // A non-blocking call that cannot proceed yet reports the would-block code that WinSock
    // callers test for.
    case EAGAIN:
      return WSAEWOULDBLOCK;
    case EINPROGRESS:
      return WSAEINPROGRESS;
    case EALREADY:
      return WSAEALREADY;
    case ENOTSOCK:
      return WSAENOTSOCK;
    case EDESTADDRREQ:
      return WSAEDESTADDRREQ;
    case EMSGSIZE:
      return WSAEMSGSIZE;
    case EPROTOTYPE:
      return WSAEPROTOTYPE;
    case ENOPROTOOPT:
      return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
      return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
      return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
      return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
      return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT:
      return WSAEAFNOSUPPORT;
    case EADDRINUSE:
      return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
      return WSAEADDRNOTAVAIL;
    case ENETDOWN:
      return WSAENETDOWN;
    case ENETUNREACH:
      return WSAENETUNREACH;
    case ENETRESET:
      return WSAENETRESET;
    case ECONNABORTED:
      return WSAECONNABORTED;
    // Linux reports a write to a connection the peer has reset or closed as EPIPE, where
    // Windows reports the reset.
    case EPIPE:
    case ECONNRESET:
      return WSAECONNRESET;
    // Running out of memory is reported the same way as running out of buffer space.
    case ENOBUFS:
    case ENOMEM:
      return WSAENOBUFS;
    case EISCONN:
      return WSAEISCONN;
    case ENOTCONN:
      return WSAENOTCONN;
    case ESHUTDOWN:
      return WSAESHUTDOWN;
    case ETOOMANYREFS:
      return WSAETOOMANYREFS;
    case ETIMEDOUT:
      return WSAETIMEDOUT;
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case ELOOP:
      return WSAELOOP;
    case ENAMETOOLONG:
      return WSAENAMETOOLONG;
    case EHOSTDOWN:
      return WSAEHOSTDOWN;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    case ENOTEMPTY:
      return WSAENOTEMPTY;
    case EUSERS:
      return WSAEUSERS;
    case EDQUOT:
      return WSAEDQUOT;
    case ESTALE:
      return WSAESTALE;
    case EREMOTE:
      return WSAEREMOTE;
    // Any errno not listed, for example ENOENT, becomes WSAEINVAL, so the original value cannot be
    // recovered from the result.
    default:
      return WSAEINVAL;
  }
}

std::string ErrorText(int error) {
  // A function-local static is initialised only once, and the language makes that first
  // initialisation thread-safe. Codes such as WSAEPROCLIM and WSASYSNOTREADY have texts here even
  // though WinsockErrorFromErrno never produces them.
  static const std::unordered_map<int, const char*> texts = {
      {0, "No Error"},
      {WSAEINTR, "Interrupted system call"},
      {WSAEBADF, "Bad file number"},
      {WSAEACCES, "Permission denied"},
      {WSAEFAULT, "Bad address"},
      {WSAEINVAL, "Invalid argument"},
      {WSAEMFILE, "Too many open files"},
      {WSAEWOULDBLOCK, "Operation would block"},
      {WSAEINPROGRESS, "Operation now in progress"},
      {WSAEALREADY, "Operation already in progress"},
      {WSAENOTSOCK, "Socket operation on non-socket"},
      {WSAEDESTADDRREQ, "Destination address required"},
      {WSAEMSGSIZE, "Message too long"},
      {WSAEPROTOTYPE, "Protocol wrong type for socket"},
      {WSAENOPROTOOPT, "Protocol not available"},
      {WSAEPROTONOSUPPORT, "Protocol not supported"},
      {WSAESOCKTNOSUPPORT, "Socket type not supported"},
      {WSAEOPNOTSUPP, "Operation not supported on socket"},
      {WSAEPFNOSUPPORT, "Protocol family not supported"},
      {WSAEAFNOSUPPORT, "Address family not supported by protocol family"},
      {WSAEADDRINUSE, "Address already in use"},
      {WSAEADDRNOTAVAIL, "Address not available"},
      {WSAENETDOWN, "Network is down"},
      {WSAENETUNREACH, "Network is unreachable"},
      {WSAENETRESET, "Network dropped connection on reset"},
      {WSAECONNABORTED, "Connection aborted"},
      {WSAECONNRESET, "Connection reset by peer"},
      {WSAENOBUFS, "No buffer space available"},
      {WSAEISCONN, "Socket is already connected"},
      {WSAENOTCONN, "Socket is not connected"},
      {WSAESHUTDOWN, "Can't send after socket shutdown"},
      {WSAETOOMANYREFS, "Too many references: can't splice"},
      {WSAETIMEDOUT, "Connection timed out"},
      {WSAECONNREFUSED, "Connection refused"},
      {WSAELOOP, "Too many levels of symbolic links"},
      {WSAENAMETOOLONG, "File name too long"},
      {WSAEHOSTDOWN, "Host is down"},
      {WSAEHOSTUNREACH, "No route to host"},
      {WSAENOTEMPTY, "Directory not empty"},
      {WSAEPROCLIM, "Too many processes"},
      {WSAEUSERS, "Too many users"},
      {WSAEDQUOT, "Disc quota exceeded"},
      {WSAESTALE, "Stale NFS file handle"},
      {WSAEREMOTE, "Too many levels of remote in path"},
      {WSASYSNOTREADY, "Network sub-system is unusable"},
      {WSAVERNOTSUPPORTED, "WinSock DLL cannot support this application"},
      {WSANOTINITIALISED, "WinSock not initialized"},
      {WSAHOST_NOT_FOUND, "Host not found"},
      {WSATRY_AGAIN, "Non-authoritative host not found"},
      {WSANO_RECOVERY, "Non-recoverable error"},
      {WSANO_DATA, "No Data"},
  };
  auto it = texts.find(error);
  // The text is copied into a new std::string. A code missing from the table, such as -1, gets the
  // fixed text "Not a WinSock error" rather than an empty string.
  return it == texts.end() ? "Not a WinSock error" : it->second;
}

}  // namespace kaminex
