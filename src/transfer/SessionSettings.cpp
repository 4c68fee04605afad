/*
 * Builds the settings one session connects with by copying one host record and the application's
 * firewall options into a TSessionSettings. Both port numbers become decimal text; every other
 * field is assigned as it stands.
 */
#include "transfer/SessionSettings.h"

#include <string>

#include "config/TAppOptionsRec.h"
#include "config/ThostData.h"

namespace kaminex {

TSessionSettings SessionSettingsOf(const ThostData& host, const TAppOptionsRec& options) {
  TSessionSettings s;
  s.HostAddress = host.Host;
  s.HostPort = std::to_string(host.Port);
  s.UserName = host.User;
  s.Password = host.Pass;
  // Whether this host goes through a firewall comes from the host, but which firewall and its
  // login come from the options, shared by all hosts; e.g. port 21 above became "21".
  s.UseFirewall = host.FireWall;
  s.FireType = options.FireType;
  s.FireHost = options.FireHost;
  s.FirePort = std::to_string(options.FirePort);
  s.FireID = options.FireID;
  s.FirePass = options.FirePass;
  s.NameCode = host.NameCode;
  s.FileCode = host.FileCode;
  s.TimeDiff = host.TimeDiff;
  s.Pasv = host.Pasv;
  s.FollowPasv = host.FollowPasv;
  s.UseList = host.UseList;
  s.NotFullPath = host.NotFullPath;
  s.KeepTimeStamp = host.KeepTimeStamp;
  s.IgnoreCase = host.IgnoreCase;
  s.ListOption = host.ListOption;
  s.AttribCmd = host.AttribCmd;
  s.TlsMode = host.TlsMode;
  return s;
}

}  // namespace kaminex
