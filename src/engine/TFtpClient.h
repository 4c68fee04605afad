#pragma once

#include "engine/TCustomFtpCli.h"

namespace kaminex {

// The engine with a synchronous wait: each wrapper starts a request and pumps the event loop
// until the engine is idle again or Timeout seconds pass without progress.
class TFtpClient : public TCustomFtpCli {
 public:
  using StartOperation = void (TCustomFtpCli::*)();

  explicit TFtpClient(EventLoop& loop);

  int Timeout = 15;            // seconds; 0 waits without limit
  bool MultiThreaded = false;  // one loop serves both ways here; kept for the callers' settings
  // Set by the owner when the program is closing; a running wait then gives up.
  bool Terminating = false;

  // Starts the operation and waits; false when it was refused, raised, failed or timed out.
  virtual bool RunAndWait(StartOperation start);
  virtual bool WaitIdle();

  bool Open() { return RunAndWait(&TCustomFtpCli::StartOpen); }
  bool User() { return RunAndWait(&TCustomFtpCli::StartUser); }
  bool Pass() { return RunAndWait(&TCustomFtpCli::StartPass); }
  bool Quit() { return RunAndWait(&TCustomFtpCli::StartQuit); }
  bool Abort() { return RunAndWait(&TCustomFtpCli::AbortRequest); }
  bool PortRetr() { return RunAndWait(&TCustomFtpCli::StartPortRetr); }
  bool PortRestRetr() { return RunAndWait(&TCustomFtpCli::StartPortRestRetr); }
  bool PortStor() { return RunAndWait(&TCustomFtpCli::StartPortStor); }
  bool PortAppe() { return RunAndWait(&TCustomFtpCli::StartPortAppe); }
  bool PortList() { return RunAndWait(&TCustomFtpCli::StartPortList); }
  bool PortNlst() { return RunAndWait(&TCustomFtpCli::StartPortNlst); }
  bool Type() { return RunAndWait(&TCustomFtpCli::StartType); }
  bool TypeBinary() { return RunAndWait(&TCustomFtpCli::StartTypeBinary); }
  bool TypeAscii() { return RunAndWait(&TCustomFtpCli::StartTypeAscii); }
  bool Pwd() { return RunAndWait(&TCustomFtpCli::StartPwd); }
  bool Cwd() { return RunAndWait(&TCustomFtpCli::StartCwd); }
  bool Cdup() { return RunAndWait(&TCustomFtpCli::StartCdup); }
  bool Mkd() { return RunAndWait(&TCustomFtpCli::StartMkd); }
  bool Rmd() { return RunAndWait(&TCustomFtpCli::StartRmd); }
  bool Dele() { return RunAndWait(&TCustomFtpCli::StartDele); }
  bool Rnfr() { return RunAndWait(&TCustomFtpCli::StartRnfr); }
  bool Rnto() { return RunAndWait(&TCustomFtpCli::StartRnto); }
  bool Rename() { return RunAndWait(&TCustomFtpCli::StartRename); }
  bool Quote() { return RunAndWait(&TCustomFtpCli::StartQuote); }

 protected:
  bool ReportProgress() override;

 private:
  std::int64_t waitDeadline_ = 0;
};

}  // namespace kaminex
