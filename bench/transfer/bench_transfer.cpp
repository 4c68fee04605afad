// One download or upload with the engine, as the benchmark script runs it beside curl:
//   bench_transfer get|put HOST PORT USER PASSWORD REMOTE LOCAL [active] [tls=FINGERPRINT]
// tls= asks for explicit TLS and takes the certificate with that SHA-256 fingerprint.
// Logs in, sets binary type, transfers, quits; exits 0 only when every request succeeded.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/TFtpClient.h"
#include "platform/PollEventLoop.h"

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: %s get|put host port user password remote local [active]\n",
                 argv[0]);
    return 2;
  }
  const bool put = std::strcmp(argv[1], "put") == 0;
  kaminex::PollEventLoop loop;
  kaminex::TFtpClient ftp(loop);
  ftp.Timeout = 60;
  ftp.SetHostName(argv[2]);
  ftp.SetPort(argv[3]);
  ftp.SetUserName(argv[4]);
  ftp.SetPassWord(argv[5]);
  ftp.SetHostFileName(argv[6]);
  ftp.SetLocalFileName(argv[7]);
  ftp.SetPassive(true);
  for (int i = 8; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "active") ftp.SetPassive(false);
    if (option.rfind("tls=", 0) != 0) continue;
    const std::string fingerprint = option.substr(4);
    ftp.SetTlsMode(kaminex::TFtpTlsMode::Explicit);
    ftp.OnCertificateCheck = [fingerprint](kaminex::TCustomFtpCli*,
                                           const kaminex::TTlsPeerInfo& peer,
                                           kaminex::TCustomFtpCli::TCertificateDecision decide) {
      decide(peer.Fingerprint == fingerprint);
    };
  }
  bool ok = ftp.Open() && ftp.User() && ftp.Pass() && ftp.TypeBinary() &&
            (put ? ftp.PortStor() : ftp.PortRetr());
  if (!ok) {
    std::fprintf(stderr, "bench_transfer: %s\n", ftp.ErrorMessage().c_str());
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>(ftp.ByteCount()));
  ftp.Quit();
  return 0;
}
