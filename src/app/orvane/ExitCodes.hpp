#pragma once
// How `orvane` ends, for scripts and operators (also in --help and the README).
namespace orv {

enum ExitCode : int {
    kExitOk = 0,          ///< quit, a limit reached, or the battle over (ship lost, pilot left)
    kExitFailed = 1,      ///< the game could not run: no window, a report not written
    kExitUsage = 2,       ///< a bad command line, setting, config file or input file
    kExitDataDir = 3,     ///< the data directory cannot be created or used
    kExitBackend = 4,     ///< the configured backend does not answer
    kExitNotStarted = 5,  ///< the battle never started: port taken, nobody answered, refused
    kExitLost = 6,        ///< the battle ended from the other side: host left, connection lost
};

/// How `orvane-server` ends (also in its --help and the README).
enum ServerExitCode : int {
    kServerStopped = 0,      ///< stopped by a signal, every player told
    kServerCannotStart = 1,  ///< the port, the admin socket, the metrics port or a file failed
    kServerUsage = 2,        ///< a bad command line or config file
    kServerAdminFailed = 3,  ///< --admin: the command failed, or no server answered
};

}  // namespace orv
