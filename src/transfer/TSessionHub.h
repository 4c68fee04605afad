#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/TAppOptionsRec.h"
#include "config/ThostData.h"
#include "platform/EventLoop.h"
#include "session/TActFTP.h"
#include "session/TIds.h"
#include "transfer/TEventHub.h"
#include "transfer/TIdTable.h"
#include "transfer/TSessionEvent.h"

namespace kaminex {

// A connection row: the host record a connection was requested for. Reservations name the row
// they run on by its id; a password typed at a prompt is kept here for them.
struct TConnectionRow {
  TConnectionRow(TConnectionId id, const ThostData& host) : Id(id), Host(host) {}
  TConnectionId Id;
  ThostData Host;
  std::string Caption;  // "n.name": n rows after it was made
  std::string Created;  // local time "m/d h:n"
  // The settings to connect with, when they are not the host's own (kaminex-cli's options).
  std::optional<TSessionSettings> Settings;
};

// The sessions by role and what every owner of sessions does with them: each session event
// becomes a TSessionEvent value published from the event loop (never inside the session's own
// call) to any number of subscribers; connect, reconnect and disconnect for the main and the
// sub role; the keep-alive of each role; connection rows; retirement of replaced sessions
// through the loop. The program and kaminex-cli both run on it.
class TSessionHub : public TSessionOwner {
 public:
  // A login prompt for whoever can ask (modeless: returns at once, answers later).
  using TPromptHandler =
      std::function<void(TSessionRole role, const std::string& caption, const std::string& prompt,
                         bool secret, TTextAnswer answer)>;
  using TCertificateHandler =
      std::function<void(TSessionRole role, const std::string& hostPort, const TTlsPeerInfo& peer,
                         TCertificateAnswerFn answer)>;
  // Told after the log-in refused a certificate other than the one trusted for hostPort.
  using TCertificateChangedHandler =
      std::function<void(TSessionRole role, const std::string& hostPort, const std::string& trusted,
                         const TTlsPeerInfo& peer)>;
  // Asked inside the session's own call before a listing is fetched: true (entries set, valid
  // for the call) when the directory can be answered without the server.
  using TListingSource = std::function<bool(const std::string& dir, const std::string& actionText,
                                            const TremoteFileList*& entries)>;
  // Settings of a new session beyond the host's own (a test server's switches, the cli's).
  using TSessionSetup = std::function<void(TSessionRole role, TActFTP& session)>;
  // Asked inside the session's call at each connection attempt (kAttemptOpening, a retry's
  // count, kAttemptFailed, kAttemptRefused) once the online switch allows it: false stops the
  // attempts (for a refused login: no prompt for the name or password again).
  using TAttemptPolicy = std::function<bool(TSessionRole role, int attempt)>;

  // options: read for every connection (firewall, keep-alive); they outlive the hub.
  TSessionHub(EventLoop& loop, const TAppOptionsRec& options, int retrySeconds = 10);
  ~TSessionHub() override;
  TSessionHub(const TSessionHub&) = delete;
  TSessionHub& operator=(const TSessionHub&) = delete;

  EventLoop& Loop() { return loop_; }
  // The job numbers the sessions and every planner of their records share.
  TJobIds& Jobs() { return jobs_; }
  TEventHub<TSessionEvent>& Events() { return events_; }
  [[nodiscard]] TSubscription Subscribe(TEventHub<TSessionEvent>::THandler handler) {
    return events_.Subscribe(std::move(handler));
  }

  // A replaced session lives until the loop frees it: hold no reference across a connect.
  TActFTP& Session(TSessionRole role);
  const TActFTP& Session(TSessionRole role) const;
  TSessionState State(TSessionRole role) const { return Session(role).SessionState(); }
  // Changes whenever the role gets a new session (a connect, a reconnect).
  std::uint64_t SessionSerial(TSessionRole role) const { return serials_[Index(role)]; }
  bool Connected(TSessionRole role) const;

  // ---- hosts and connection rows ----
  // The host the role's session is for ("" Host when none), and the one being prepared.
  ThostData& Host(TSessionRole role) { return hosts_[Index(role)]; }
  const ThostData& Host(TSessionRole role) const { return hosts_[Index(role)]; }
  ThostData& NextHost(TSessionRole role) { return nextHosts_[Index(role)]; }
  TConnectionId AddConnection(const ThostData& host);
  // Nothing for an id that was never made or has been removed.
  TConnectionRow* Connection(TConnectionId id);
  const TConnectionRow* Connection(TConnectionId id) const;
  void RemoveConnection(TConnectionId id);
  // Every row, oldest first.
  std::vector<const TConnectionRow*> Connections() const;
  // A new session for the role on the row's host, with the row's settings when it has them.
  void ConnectRow(TSessionRole role, TConnectionId row);
  // The row the role's session runs for (none for a session made without one).
  TConnectionId ConnectionOf(TSessionRole role) const { return rowOf_[Index(role)]; }

  // ---- connections ----
  // A new session for the role with every setting of host; the old one is disconnected and
  // retired through the loop (one of its events may be on the stack). It logs in when online.
  void Connect(TSessionRole role, const ThostData& host, TConnectionId row = {});
  // The same with settings made elsewhere (kaminex-cli fills them from its own options).
  void ConnectWith(TSessionRole role, const ThostData& host, const TSessionSettings& settings,
                   TConnectionId row = {});
  // Connect again to the role's host (a lost connection, the sub role's next reservation).
  void Reconnect(TSessionRole role);
  void Disconnect(TSessionRole role);
  // Before closing: every session is cut.
  void DisconnectAll();
  bool Online() const { return online_; }
  void SetOnline(bool online);

  // The keep-alive ("UseNoop", "Noop", "NoopCmd"): an idle session sends the command when no
  // line passed for the interval. Started once the options are read; each protocol line of a
  // role restarts its timer.
  void StartKeepAlive();
  void RestartKeepAlive(TSessionRole role);

  void SetPromptHandler(TPromptHandler handler) { prompt_ = std::move(handler); }
  void SetCertificateHandler(TCertificateHandler handler) { certificate_ = std::move(handler); }
  void SetCertificateChangedHandler(TCertificateChangedHandler handler) {
    certificateChanged_ = std::move(handler);
  }
  void SetListingSource(TSessionRole role, TListingSource source);
  void SetSessionSetup(TSessionSetup setup) { setup_ = std::move(setup); }
  void SetAttemptPolicy(TAttemptPolicy policy) { attemptPolicy_ = std::move(policy); }
  void SetCertificateTrust(TCertificateTrust* trust);
  // The check before every transfer of the role sessions, now and made later (null: the
  // session's own, which transfers as planned). It must outlive the sessions' use of it.
  void SetTransferCheck(TTransferCheck* check);

  // TSessionOwner
  void SessionMessage(TActFTP* session, int message) override;
  void AskText(TActFTP* session, const std::string& caption, const std::string& prompt, bool secret,
               TTextAnswer answer) override;
  void AskCertificate(TActFTP* session, const std::string& hostPort, const TTlsPeerInfo& peer,
                      TCertificateAnswerFn answer) override;
  void CertificateChanged(TActFTP* session, const std::string& hostPort, const std::string& trusted,
                          const TTlsPeerInfo& peer) override;

  static constexpr std::array<TSessionRole, 2> kRoles{TSessionRole::Main, TSessionRole::Sub};

 private:
  static constexpr std::size_t Index(TSessionRole role) { return static_cast<std::size_t>(role); }
  std::unique_ptr<TActFTP> MakeSession(TSessionRole role);
  void BindEvents(TActFTP& session, TSessionRole role);
  void Deliver(TSessionEvent event);
  TSessionRole RoleOf(const TActFTP* session) const;
  void Retire(std::unique_ptr<TActFTP> session);
  void KeepAliveTick(TSessionRole role);

  EventLoop& loop_;
  const TAppOptionsRec& options_;
  int retrySeconds_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TEventHub<TSessionEvent> events_;
  // One source of job numbers for every record that can meet in a session's queue; declared
  // before the sessions, which hold it.
  TJobIds jobs_;
  std::array<std::unique_ptr<TActFTP>, 2> sessions_;
  std::vector<std::unique_ptr<TActFTP>> retired_;
  std::array<ThostData, 2> hosts_;
  std::array<ThostData, 2> nextHosts_;
  std::array<TConnectionId, 2> rowOf_{};
  std::array<std::uint64_t, 2> serials_{};
  std::array<TListingSource, 2> listingSources_;
  std::array<EventLoop::TimerId, 2> keepAlive_{};
  TIdTable<TConnectionId, TConnectionRow> rows_;
  TPromptHandler prompt_;
  TCertificateHandler certificate_;
  TCertificateChangedHandler certificateChanged_;
  TSessionSetup setup_;
  TAttemptPolicy attemptPolicy_;
  TCertificateTrust* trust_ = nullptr;
  TTransferCheck* transferCheck_ = nullptr;
  bool online_ = true;
};

}  // namespace kaminex
