#include "setup/install.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

const std::wstring Install = L"C:\\Program Files\\Korvale Server";
const std::wstring New = Install + L".new";
const std::wstring Old = Install + L".old";
const std::wstring Data = L"C:\\ProgramData\\Korvale Server";
const RunLayout Layout = RunLayoutOf(Install, Data);
// What a failing step is refused with: an error that no move tries again.
const SystemError Refusal = {ERROR_WRITE_PROTECT, false};
// What a step of refused is refused with until its count runs out: a move tries it again.
const SystemError Sharing = {ERROR_SHARING_VIOLATION, false};
// What the service manager refuses a deleted service with while something still holds it open.
const SystemError MarkedForDelete = {ERROR_SERVICE_MARKED_FOR_DELETE, false};

std::string Short(const std::wstring& path) {
  if (path == Install) return "install";
  if (path == New) return "new";
  if (path == Old) return "old";
  return std::string(path.begin(), path.end());
}

// A machine of folders, each holding one version ("previous", "staged"; "leftover" for an old
// folder without a program in it), and a service that runs one of them. Each step that fails
// is refused with Refusal; a step of refused is refused with Sharing that many times first. With
// "service being removed" failing, the service's probe and registration meet MarkedForDelete.
struct FakeMachine {
  std::map<std::wstring, std::string> folders;
  std::set<std::string> failing;  // steps that fail, by their name in the log
  std::map<std::string, int> refused;
  bool registered = true;  // the service
  DataDirOutcome dataDir = {DataDirResult::Ready, {}};
  std::vector<DataDirResult> settings;  // what each check of the settings files finds; then ready
  std::vector<std::string> log;
  std::string running;  // the version the service runs, when it runs
  ULONGLONG clock = 1000;
  std::string remembered;
  std::optional<CommandResult> setupEnds;  // how the server's setup command ends, when not as its step says
  std::string entry;                       // the release version the uninstall entry was written for
  bool pending = false;
  // How many stops of the staged version the service manager's recovery undoes, by starting the
  // service again.
  int restarts = 0;
  bool setupCannotStart = false;
  DataDirOutcome logs = {DataDirResult::Ready, {}};
  ProofOutcome proof = Passing();

  static ProofOutcome Passing() {
    ProofOutcome passed;
    passed.verdict = ProofVerdict::Passed;
    passed.serverCreatedMs = 1100;
    return passed;
  }

  Result Step(const std::string& name) {
    log.push_back(name);
    clock += 10;
    if (refused[name] > 0) {
      --refused[name];
      return Failed(Sharing);
    }
    return failing.count(name) == 0 ? Succeeded() : Failed(Refusal);
  }

  InstallCalls Calls() {
    InstallCalls calls;
    calls.print = [this](const std::wstring& line) { log.push_back("print " + std::string(line.begin(), line.end())); };
    calls.placeServiceProgram = [this] { return Step("place"); };
    calls.prepareDataDir = [this] {
      log.push_back("data");
      return PreparedDataDir{dataDir, {}};
    };
    calls.checkBeforeRegistration = [this](HANDLE) {
      log.push_back("settings");
      const DataDirResult found = settings.empty() ? DataDirResult::Ready : settings.front();
      if (!settings.empty()) settings.erase(settings.begin());
      return DataDirOutcome{found, {}};
    };
    calls.registerService = [this] {
      const Result configured = Step("register");
      return failing.count("service being removed") != 0 ? Failed(MarkedForDelete) : configured;
    };
    calls.probeServiceRemoval = [this] {
      log.push_back("probe");
      return failing.count("service being removed") != 0 ? Failed(MarkedForDelete) : Succeeded();
    };
    calls.holdLogsFolder = [this](HANDLE) {
      log.push_back("hold logs");
      return logs;
    };
    calls.releaseLogsFolder = [this] { log.push_back("let go of logs"); };
    calls.integrate = [this] { log.push_back("integrate"); };
    calls.writeUninstallEntry = [this](const std::string& version) {
      log.push_back("entry");
      entry = version;
    };
    calls.exists = [this](const std::wstring& path) {
      for (const auto& [folder, version] : folders) {
        if (path == folder || (path == folder + L"\\KorvaleServer.exe" && version != "leftover")) return true;
      }
      return false;
    };
    calls.removeFolder = [this](const std::wstring& path) {
      const Result removed = Step("remove " + Short(path));
      if (removed) folders.erase(path);
      return removed;
    };
    calls.move = [this](const std::wstring& from, const std::wstring& to) {
      const Result moved = Step("move " + Short(from) + ">" + Short(to));
      if (!moved || folders.count(from) == 0 || folders.count(to) != 0) {
        return moved ? Failed({ERROR_ALREADY_EXISTS, false}) : moved;
      }
      folders[to] = folders[from];
      folders.erase(from);
      return moved;
    };
    calls.sleep = [this](DWORD ms) {
      log.push_back("wait " + std::to_string(ms));
      clock += ms;
    };
    calls.openSwapWindow = [this] { log.push_back("window open"); };
    calls.closeSwapWindow = [this] { log.push_back("window shut"); };
    calls.serviceRegistered = [this] { return registered; };
    calls.stopService = [this] {
      log.push_back("stop");
      const std::string was = running;
      running.clear();
      if (was == "staged" && restarts > 0) {
        --restarts;
        running = was;
      }
      return !was.empty();
    };
    const auto start = [this] {
      running = folders.count(Install) != 0 ? folders[Install] : "";
      return !running.empty();
    };
    calls.startService = [this, start] {
      const Result started = Step("start");
      return started && start() ? started : Failed(started.error);
    };
    calls.startServiceNoWait = [this, start] {
      log.push_back("start without waiting");
      start();
    };
    calls.runServerSetup = [this] {
      const bool ran = static_cast<bool>(Step("setup"));
      if (setupEnds) return *setupEnds;
      return setupCannotStart ? CommandResult{-1, Refusal} : CommandResult{ran ? 0 : 1, {}};
    };
    calls.proveServerRuns = [this] {
      log.push_back("prove");
      clock += 10000;
      return proof;
    };
    calls.markUpdatePending = [this] {
      log.push_back("mark pending");
      pending = true;
    };
    calls.updatePending = [this] { return pending; };
    calls.clearUpdatePending = [this] {
      log.push_back("clear pending");
      pending = false;
      return true;
    };
    calls.systemTime = [this] { return static_cast<LONGLONG>(clock); };
    calls.rememberRelease = [this](const std::string& version) {
      log.push_back("remember");
      remembered = version;
    };
    calls.now = [this] { return clock; };
    return calls;
  }
};

using Log = std::vector<std::string>;

const Log BeforeTheMark = {"place", "print Installing...", "data", "register", "integrate", "remove old"};
const Log BeforeTheStop = {"place",     "print Installing...", "data",        "register",
                           "integrate", "remove old",          "mark pending"};
const Log BeforeTheStopWithACode = {"place",    "print Installing...", "data",       "settings",
                                    "register", "integrate",           "remove old", "mark pending"};
// The start, the proof and the commit of an update.
const Log StartedAndCommitted = {
    "print Starting...", "start", "print Checking that it runs...", "prove", "clear pending", "remove old",
    "remember",          "entry"};
const Log Registered = {"hold logs", "settings", "print Registering with Korvale...", "setup", "let go of logs"};

Log Join(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Failure Stop(const std::wstring& message, RunStep step = RunStep::Install, SystemError error = Refusal) {
  return {message, step, error};
}

}  // namespace

TEST(InstallRelease, StepsInOrderAndWhatAFailureLeaves) {
  const std::string Staged = "staged";
  const std::string Previous = "previous";
  const std::wstring couldNotClear = L"Couldn't clear " + Old + L". Close any program that uses it and try again.";
  const std::wstring setupFailed =
      L"Setup didn't finish (see above). Make a new setup code on Korvale and run this again.";
  const std::wstring notStarted = L"It installed but didn't start. Its log is in " + Data + L"\\logs\\server.log";
  const std::wstring stillOld =
      L"Couldn't put the previous version back in place. It is in " + Old + L"; run this again to put it back.";
  struct Case {
    const char* name;
    bool update;
    bool registers;
    std::set<std::string> failing;
    DataDirResult dataDir;
    Log log;
    PhaseResult failure;
    std::string installed;  // what the program folder holds afterwards
    std::string old;        // what the old folder holds afterwards ("" when gone)
    std::string running;    // what the service runs afterwards ("" when stopped)
    std::vector<DataDirResult> settings = {};
    std::optional<CommandResult> setupEnds = {};
  };
  const std::wstring beingRemoved =
      L"The Windows service is still being removed. Close the Services window, or restart Windows, and run this "
      L"again.";
  const std::wstring linked = L"The server's settings in " + Data +
                              L" are a link, so they weren't used. Move them out of the way and run this again.";
  const Case cases[] = {
      {"update",
       true,
       false,
       {},
       DataDirResult::Ready,
       Join({BeforeTheStop,
             {"stop", "window open", "move install>old", "move new>install", "window shut"},
             StartedAndCommitted}),
       std::nullopt,
       Staged,
       "",
       Staged},
      {"update with a new code",
       true,
       true,
       {},
       DataDirResult::Ready,
       Join({BeforeTheStopWithACode,
             {"stop", "window open", "move install>old", "move new>install", "window shut"},
             Registered,
             StartedAndCommitted}),
       std::nullopt,
       Staged,
       "",
       Staged},
      {"first installation",
       false,
       true,
       {},
       DataDirResult::Ready,
       Join({{"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install",
              "window shut", "remove old", "data"},
             Registered,
             {"register", "integrate", "entry", "print Starting...", "start", "remember",
              "print Checking that it runs...", "prove"}}),
       std::nullopt,
       Staged,
       "",
       Staged},

      // Before the stop: the old server keeps serving.
      {"the service program cannot be placed",
       true,
       false,
       {"place"},
       DataDirResult::Ready,
       {"place"},
       Stop(L"Couldn't place the service program."),
       Previous,
       "",
       Previous},
      {"the data folder is not an administrator's",
       true,
       false,
       {},
       DataDirResult::NotAnAdministratorsFolder,
       {"place", "print Installing...", "data"},
       Stop(L"The folder " + Data +
                L" wasn't made by an administrator, so it wasn't used. Move it out of the way and run this again.",
            RunStep::Install, {}),
       Previous,
       "",
       Previous},
      {"the data folder's walk fails",
       true,
       false,
       {},
       DataDirResult::Failed,
       {"place", "print Installing...", "data"},
       Stop(L"Couldn't make the server's data folder private: " + Data),
       Previous,
       "",
       Previous},
      {"a settings file is a link",
       true,
       true,
       {},
       DataDirResult::Ready,
       {"place", "print Installing...", "data", "settings"},
       Stop(linked, RunStep::Install, {}),
       Previous,
       "",
       Previous,
       {DataDirResult::SettingsAreLinks}},
      // Before the swap and before the registration uses the code: nothing has changed.
      {"first installation: the service is still being removed",
       false,
       true,
       {"service being removed"},
       DataDirResult::Ready,
       {"place", "print Installing...", "probe"},
       Stop(beingRemoved, RunStep::Install, MarkedForDelete),
       "",
       "",
       ""},
      {"update: the service is still being removed",
       true,
       false,
       {"service being removed"},
       DataDirResult::Ready,
       {"place", "print Installing...", "data", "register"},
       Stop(beingRemoved, RunStep::Install, MarkedForDelete),
       Previous,
       "",
       Previous},
      {"the service cannot be configured",
       true,
       false,
       {"register"},
       DataDirResult::Ready,
       {"place", "print Installing...", "data", "register"},
       Stop(L"Couldn't register the Windows service."),
       Previous,
       "",
       Previous},
      {"a leftover old folder cannot be cleared",
       true,
       false,
       {"remove old"},
       DataDirResult::Ready,
       BeforeTheMark,
       Stop(couldNotClear),
       Previous,
       "leftover",
       Previous},

      // The swap: what was changed is put back, and the previous version runs again.
      {"the old folder cannot be moved aside",
       true,
       false,
       {"move install>old"},
       DataDirResult::Ready,
       Join({BeforeTheStop, {"stop", "window open", "move install>old", "start", "window shut", "clear pending"}}),
       Stop(L"Couldn't replace the old version (is something using its folder?)."),
       Previous,
       "",
       Previous},
      {"the new folder cannot be moved in",
       true,
       false,
       {"move new>install"},
       DataDirResult::Ready,
       Join({BeforeTheStop,
             {"stop", "window open", "move install>old", "move new>install", "move old>install", "start", "window shut",
              "clear pending"}}),
       Stop(L"Couldn't put the new version in place."),
       Previous,
       "",
       Previous},
      // A version that could not be moved back is not started, and the run says where it is.
      {"the previous version cannot be moved back",
       true,
       false,
       {"move new>install", "move old>install"},
       DataDirResult::Ready,
       Join({BeforeTheStop,
             {"stop", "window open", "move install>old", "move new>install", "move old>install", "window shut",
              "clear pending"}}),
       Stop(stillOld),
       "",
       Previous,
       ""},
      {"first installation: the new folder cannot be moved in",
       false,
       true,
       {"move new>install"},
       DataDirResult::Ready,
       {"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install",
        "window shut"},
       Stop(L"Couldn't put the new version in place."),
       "",
       "",
       ""},

      {"first installation: a settings file in kept data is a link",
       false,
       true,
       {},
       DataDirResult::Ready,
       {"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install", "window shut",
        "remove old", "data", "hold logs", "settings", "let go of logs"},
       Stop(linked, RunStep::Install, {}),
       Staged,
       "",
       "",
       {DataDirResult::SettingsAreLinks}},
      // Its exit code is recorded in decimal, a status code as the unsigned number it is.
      {"first installation: the registration is refused",
       false,
       true,
       {},
       DataDirResult::Ready,
       {"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install", "window shut",
        "remove old", "data", "hold logs", "settings", "print Registering with Korvale...", "setup", "let go of logs"},
       Failure{
           setupFailed, RunStep::Registration, {}, {L"The server's setup command ended with exit code 3221225477."}},
       Staged,
       "",
       "",
       {},
       CommandResult{static_cast<int>(0xC0000005u), {}}},
      {"first installation: the setup command cannot start",
       false,
       true,
       {},
       DataDirResult::Ready,
       {"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install", "window shut",
        "remove old", "data", "hold logs", "settings", "print Registering with Korvale...", "setup", "let go of logs"},
       Stop(L"Couldn't start the server's setup command.", RunStep::Registration, {ERROR_BAD_EXE_FORMAT, false}),
       Staged,
       "",
       "",
       {},
       CommandResult{-1, {ERROR_BAD_EXE_FORMAT, false}}},
      {"first installation: its start fails",
       false,
       false,
       {"start"},
       DataDirResult::Ready,
       {"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install", "window shut",
        "remove old", "data", "register", "integrate", "entry", "print Starting...", "start", "remember"},
       Stop(notStarted, RunStep::Start),
       Staged,
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    machine.folders[New] = Staged;
    if (c.update) {
      machine.folders[Install] = Previous;
      machine.running = Previous;
    }
    if (c.failing.count("remove old") != 0) {
      machine.folders[Old] = "leftover";
    }
    machine.failing = c.failing;
    machine.dataDir = {c.dataDir, c.dataDir == DataDirResult::Failed ? Refusal : SystemError{}};
    machine.settings = c.settings;
    machine.setupEnds = c.setupEnds;
    const InstallPlan plan = {c.update, c.registers, Layout, "2.4.1"};
    InstallOutcome report;
    EXPECT_EQ(InstallRelease(plan, machine.Calls(), report), c.failure);
    EXPECT_EQ(machine.log, c.log);
    EXPECT_EQ(machine.folders.count(Install) ? machine.folders[Install] : "", c.installed);
    EXPECT_EQ(machine.folders.count(Old) ? machine.folders[Old] : "", c.old);
    EXPECT_EQ(machine.running, c.running);
    const bool remembers = std::find(c.log.begin(), c.log.end(), "remember") != c.log.end();
    EXPECT_EQ(machine.remembered, remembers ? "2.4.1" : "");
    const bool entered = std::find(c.log.begin(), c.log.end(), "entry") != c.log.end();
    EXPECT_EQ(machine.entry, entered ? "2.4.1" : "");
    EXPECT_FALSE(machine.pending);
  }
}

namespace {

// A move's attempts with the pauses between them, as the log shows them.
Log Tried(const std::string& move, const std::vector<int>& pauses) {
  Log log = {move};
  for (const int pause : pauses) {
    log.push_back("wait " + std::to_string(pause));
    log.push_back(move);
  }
  return log;
}

// The pauses of a move that Windows refuses for more than 5 s: the 14th attempt begins 4.75 s
// after the first (each attempt takes 10 ms here), and another 500 ms would pass 5 s.
const std::vector<int> PastFiveSeconds = {20, 40, 80, 160, 320, 500, 500, 500, 500, 500, 500, 500, 500};

}  // namespace

TEST(InstallRelease, ARenameThatWindowsRefusesForAMomentIsTriedAgain) {
  const Log afterTheSwap = Join({{"window shut"}, StartedAndCommitted});
  const std::wstring stillOld =
      L"Couldn't put the previous version back in place. It is in " + Old + L"; run this again to put it back.";
  const struct {
    const char* name;
    std::map<std::string, int> refused;
    Log swap;  // from the stop on
    PhaseResult failure;
    std::string installed;
    std::string old;
    std::string running;
  } cases[] = {
      {"the first rename refused once",
       {{"move install>old", 1}},
       Join({{"stop", "window open"}, Tried("move install>old", {20}), {"move new>install"}, afterTheSwap}),
       std::nullopt,
       "staged",
       "",
       "staged"},
      {"the second rename refused twice",
       {{"move new>install", 2}},
       Join({{"stop", "window open", "move install>old"}, Tried("move new>install", {20, 40}), afterTheSwap}),
       std::nullopt,
       "staged",
       "",
       "staged"},
      {"the second rename refused past 5 s: undone",
       {{"move new>install", 1000}},
       Join({{"stop", "window open", "move install>old"},
             Tried("move new>install", PastFiveSeconds),
             {"move old>install", "start", "window shut", "clear pending"}}),
       Stop(L"Couldn't put the new version in place.", RunStep::Install, Sharing),
       "previous",
       "",
       "previous"},
      {"the undo's move back refused once",
       {{"move new>install", 1000}, {"move old>install", 1}},
       Join({{"stop", "window open", "move install>old"},
             Tried("move new>install", PastFiveSeconds),
             Tried("move old>install", {20}),
             {"start", "window shut", "clear pending"}}),
       Stop(L"Couldn't put the new version in place.", RunStep::Install, Sharing),
       "previous",
       "",
       "previous"},
      {"the undo's move back refused past 5 s: said, and not started",
       {{"move new>install", 1000}, {"move old>install", 1000}},
       Join({{"stop", "window open", "move install>old"},
             Tried("move new>install", PastFiveSeconds),
             Tried("move old>install", PastFiveSeconds),
             {"window shut", "clear pending"}}),
       Stop(stillOld, RunStep::Install, Sharing),
       "",
       "previous",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    machine.folders = {{New, "staged"}, {Install, "previous"}};
    machine.running = "previous";
    machine.refused = c.refused;
    InstallOutcome report;
    EXPECT_EQ(InstallRelease({true, false, Layout, "2.4.1"}, machine.Calls(), report), c.failure);
    EXPECT_EQ(machine.log, Join({BeforeTheStop, c.swap}));
    EXPECT_EQ(machine.folders.count(Install) ? machine.folders[Install] : "", c.installed);
    EXPECT_EQ(machine.folders.count(Old) ? machine.folders[Old] : "", c.old);
    EXPECT_EQ(machine.running, c.running);
  }
}

TEST(InstallRelease, TheUndoStartsTheServiceOnlyWhenTheStopFoundItRunning) {
  FakeMachine machine;
  machine.folders = {{New, "staged"}, {Install, "previous"}};
  machine.failing = {"move new>install"};
  InstallOutcome report;
  EXPECT_EQ(InstallRelease({true, false, Layout, "2.4.1"}, machine.Calls(), report),
            Stop(L"Couldn't put the new version in place."));
  EXPECT_EQ(machine.log, Join({BeforeTheStop,
                               {"stop", "window open", "move install>old", "move new>install", "move old>install",
                                "window shut", "clear pending"}}));
  EXPECT_EQ(machine.folders[Install], "previous");
  EXPECT_EQ(machine.running, "");
}

TEST(InstallRelease, AnUpdateTellsHowLongTheServiceWasStopped) {
  FakeMachine machine;
  machine.folders = {{New, "staged"}, {Install, "previous"}};
  machine.running = "previous";
  InstallOutcome report;
  ASSERT_EQ(InstallRelease({true, false, Layout, "2.4.1"}, machine.Calls(), report), std::nullopt);
  // From the stop request until the start saw it running: the two renames and the start, 10 ms each.
  EXPECT_EQ(report.stoppedMs, 30u);
  // From the stop request to the new server's creation, in system time.
  EXPECT_EQ(report.serverStartedMs, 70);
  EXPECT_TRUE(report.record.empty());

  FakeMachine first;
  first.folders = {{New, "staged"}};
  InstallOutcome none;
  ASSERT_EQ(InstallRelease({false, true, Layout, "2.4.1"}, first.Calls(), none), std::nullopt);
  EXPECT_EQ(none.stoppedMs, std::nullopt);
}

TEST(RestoreInterruptedSwap, PutsBackAProgramFolderLeftOnlyInTheOldFolder) {
  const std::wstring notBack = L"Couldn't put the previous version back in place (is something using its folder?).";
  const struct {
    const char* name;
    std::map<std::wstring, std::string> folders;
    bool registered;
    bool moveFails;
    int refusals;
    Log log;
    PhaseResult failure;
    std::string installed;
  } cases[] = {
      {"nothing was cut off", {{Install, "previous"}, {Old, "previous"}}, true, false, 0, {}, std::nullopt, "previous"},
      {"a first installation", {}, true, false, 0, {}, std::nullopt, ""},
      {"an old folder without a program", {{Old, "leftover"}}, true, false, 0, {}, std::nullopt, ""},
      {"an old folder beside no service", {{Old, "previous"}}, false, false, 0, {}, std::nullopt, ""},
      {"cut off between the renames",
       {{Old, "previous"}},
       true,
       false,
       0,
       {"move old>install", "start without waiting"},
       std::nullopt,
       "previous"},
      {"refused for a moment",
       {{Old, "previous"}},
       true,
       false,
       2,
       Join({Tried("move old>install", {20, 40}), {"start without waiting"}}),
       std::nullopt,
       "previous"},
      {"it cannot be moved back", {{Old, "previous"}}, true, true, 0, {"move old>install"}, Stop(notBack), ""},
      {"refused past 5 s",
       {{Old, "previous"}},
       true,
       false,
       1000,
       Tried("move old>install", PastFiveSeconds),
       Stop(notBack, RunStep::Install, Sharing),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    machine.folders = c.folders;
    machine.registered = c.registered;
    machine.refused = {{"move old>install", c.refusals}};
    if (c.moveFails) {
      machine.failing = {"move old>install"};
    }
    EXPECT_EQ(RestoreInterruptedSwap({true, false, Layout, ""}, machine.Calls()), c.failure);
    EXPECT_EQ(machine.log, c.log);
    EXPECT_EQ(machine.folders.count(Install) ? machine.folders[Install] : "", c.installed);
    EXPECT_EQ(machine.running, c.log.empty() || c.moveFails ? "" : c.installed);
  }
}

namespace {

// The time from the first attempt of a move to the start of its last, on the fake clock: the
// pauses between them and 10 ms for each attempt but the last.
ULONGLONG SpanOfMove(const Log& log, const std::string& move) {
  ULONGLONG span = 0;
  int attempts = 0;
  for (const std::string& entry : log) {
    if (entry == move) {
      ++attempts;
    } else if (attempts > 0 && entry.rfind("wait ", 0) == 0) {
      span += std::stoul(entry.substr(5)) + 10;
    }
  }
  return span;
}

}  // namespace

TEST(InstallRelease, AFirstInstallationsRenameIntoPlaceWaitsUpTo30Seconds) {
  const struct {
    const char* name;
    bool update;
    int refusals;
    bool installed;
    ULONGLONG minSpanMs;
    ULONGLONG maxSpanMs;
  } cases[] = {
      // 45 refusals: 620 ms of growing pauses, then forty of 500 ms, 21 s in all.
      {"a first installation refused for 21 s", false, 45, true, 20000, 22000},
      {"a first installation refused for ever", false, 1000000, false, 29500, 30000},
      {"an update refused for ever keeps its 5 s", true, 1000000, false, 4500, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    machine.folders = {{New, "staged"}};
    if (c.update) machine.folders[Install] = "previous";
    machine.refused = {{"move new>install", c.refusals}};
    InstallOutcome report;
    const PhaseResult failure = InstallRelease({c.update, false, Layout, "2.4.1"}, machine.Calls(), report);
    EXPECT_EQ(failure == std::nullopt, c.installed);
    if (!c.installed) {
      EXPECT_EQ(failure, Stop(L"Couldn't put the new version in place.", RunStep::Install, Sharing));
    }
    const ULONGLONG span = SpanOfMove(machine.log, "move new>install");
    EXPECT_GE(span, c.minSpanMs);
    EXPECT_LE(span, c.maxSpanMs);
  }
}

namespace {

ProofOutcome ProofOf(ProofVerdict verdict, std::optional<DWORD> exitCode = std::nullopt, LONGLONG livedMs = 0) {
  ProofOutcome proof;
  proof.verdict = verdict;
  proof.serverCreatedMs = verdict == ProofVerdict::NoServer ? std::nullopt : std::optional<LONGLONG>(1100);
  proof.exitCode = exitCode;
  proof.livedMs = livedMs;
  return proof;
}

const std::wstring LogFile = Data + L"\\logs\\server.log";
const std::wstring EndedAtOnce = L"The server ended with exit code 3 after 0 ms.";
const std::wstring Stopped = L"The new version stopped right after it started";
const std::wstring DidNotStart = L"The new version didn't start";

// The update's undo, from the stop to the removal of the new folder, when each step went through.
const Log TakenBack = {"stop",        "window open", "move install>new", "move old>install",
                       "window shut", "start",       "remove new",       "clear pending"};

}  // namespace

TEST(InstallRelease, AFailureAfterTheSwapTakesThePreviousVersionBack) {
  const Log swapped =
      Join({BeforeTheStop, {"stop", "window open", "move install>old", "move new>install", "window shut"}});
  const Log swappedWithACode =
      Join({BeforeTheStopWithACode, {"stop", "window open", "move install>old", "move new>install", "window shut"}});
  const Log proved = {"print Starting...", "start", "print Checking that it runs...", "prove"};
  const std::wstring linked = L"The server's settings in " + Data +
                              L" are a link, so they weren't used. Move them out of the way and run this again.";
  const std::wstring aside =
      L"Couldn't move the new version out of the way (is something using its folder?). The "
      L"previous version is in " +
      Old + L"; run this again to put it back.";
  const std::wstring stillOld =
      L"Couldn't put the previous version back in place. It is in " + Old + L"; run this again to put it back.";
  struct Case {
    const char* name;
    bool registers;
    ProofOutcome proof;
    std::set<std::string> failing;
    std::map<std::string, int> refused;
    Log log;
    Failure failure;
    std::string installed;  // what each folder holds afterwards ("" when gone)
    std::string old;
    std::string staged;  // the new folder
    std::string running;
    bool pending = false;  // UpdatePending afterwards
    std::vector<DataDirResult> settings = {};
    bool wasRunning = true;
    int restarts = 0;
    DataDirResult logs = DataDirResult::Ready;
    bool setupCannotStart = false;
  };
  const Case cases[] = {
      {"the server ends at once",
       false,
       ProofOf(ProofVerdict::Ended, 3),
       {},
       {},
       Join({swapped, proved, {"stop"}, TakenBack}),
       {Stopped + L", so the previous version is running again. Its log is in " + LogFile,
        RunStep::Start,
        {},
        {EndedAtOnce}},
       "previous",
       "",
       "",
       "previous"},
      {"no server appears",
       false,
       ProofOf(ProofVerdict::NoServer),
       {},
       {},
       Join({swapped, proved, {"stop"}, TakenBack}),
       {DidNotStart + L", so the previous version is running again. Its log is in " + LogFile,
        RunStep::Start,
        {},
        {L"No server process appeared."}},
       "previous",
       "",
       "",
       "previous"},
      {"the start fails, the previous version starts",
       false,
       FakeMachine::Passing(),
       {},
       {{"start", 1}},
       Join({swapped, {"print Starting...", "start"}, TakenBack}),
       {DidNotStart + L", so the previous version is running again. Its log is in " + LogFile, RunStep::Start, Sharing},
       "previous",
       "",
       "",
       "previous"},
      {"the start fails, and the previous version's too",
       false,
       FakeMachine::Passing(),
       {"start"},
       {},
       Join({swapped, {"print Starting...", "start"}, TakenBack}),
       {DidNotStart + L", and the previous version didn't start either. Its log is in " + LogFile, RunStep::Start,
        Refusal},
       "previous",
       "",
       "",
       ""},
      {"the service was not running before the update",
       false,
       ProofOf(ProofVerdict::Ended, 3),
       {},
       {},
       Join({swapped,
             proved,
             {"stop", "stop", "window open", "move install>new", "move old>install", "window shut", "remove new",
              "clear pending"}}),
       {Stopped + L", so the previous version is back in place. Its log is in " + LogFile,
        RunStep::Start,
        {},
        {EndedAtOnce}},
       "previous",
       "",
       "",
       "",
       false,
       {},
       false},
      {"the recovery restarted the host meanwhile",
       false,
       ProofOf(ProofVerdict::Ended, 3),
       {},
       {},
       Join({swapped, proved, {"stop", "stop"}, TakenBack}),
       {Stopped + L", so the previous version is running again. Its log is in " + LogFile,
        RunStep::Start,
        {},
        {EndedAtOnce}},
       "previous",
       "",
       "",
       "previous",
       false,
       {},
       true,
       1},
      {"the setup command ends with an error",
       true,
       FakeMachine::Passing(),
       {"setup"},
       {},
       Join({swappedWithACode, Registered, TakenBack}),
       {L"Setup didn't finish (see above). The previous version is running again. Make a new setup code on Korvale "
        L"and run this again.",
        RunStep::Registration,
        {},
        {L"The server's setup command ended with exit code 1."}},
       "previous",
       "",
       "",
       "previous"},
      {"the setup command ends with an error, and the previous version does not start",
       true,
       FakeMachine::Passing(),
       {"setup"},
       {{"start", 1}},
       Join({swappedWithACode, Registered, TakenBack}),
       {L"Setup didn't finish (see above). The previous version is back in place but didn't start. Its log is in " +
            LogFile + L". Make a new setup code on Korvale and run this again.",
        RunStep::Registration,
        {},
        {L"The server's setup command ended with exit code 1."}},
       "previous",
       "",
       "",
       ""},
      {"the setup command cannot start",
       true,
       FakeMachine::Passing(),
       {},
       {},
       Join({swappedWithACode, Registered, TakenBack}),
       {L"Couldn't start the server's setup command. The previous version is running again.", RunStep::Registration,
        Refusal},
       "previous",
       "",
       "",
       "previous",
       false,
       {},
       true,
       0,
       DataDirResult::Ready,
       true},
      {"a settings file became a link before the stop",
       true,
       FakeMachine::Passing(),
       {},
       {},
       Join({swappedWithACode, {"hold logs", "settings", "let go of logs"}, TakenBack}),
       {linked + L" The previous version is running again.", RunStep::Install, {}},
       "previous",
       "",
       "",
       "previous",
       false,
       {DataDirResult::Ready, DataDirResult::SettingsAreLinks}},
      {"the logs folder cannot be held",
       true,
       FakeMachine::Passing(),
       {},
       {},
       Join({swappedWithACode, {"hold logs", "let go of logs"}, TakenBack}),
       {L"Couldn't make the server's data folder private: " + Data + L". The previous version is running again.",
        RunStep::Install,
        {}},
       "previous",
       "",
       "",
       "previous",
       false,
       {},
       true,
       0,
       DataDirResult::Failed},
      // An undo step that fails ends the undo: the run says where the previous version is, and
      // the next run puts it back.
      {"the new version cannot be moved out of the way",
       false,
       ProofOf(ProofVerdict::Ended, 3),
       {"move install>new"},
       {},
       Join({swapped, proved, {"stop", "stop", "window open", "move install>new", "window shut"}}),
       {aside, RunStep::Install, Refusal, {EndedAtOnce, L"The new version stopped right after it started."}},
       "staged",
       "previous",
       "",
       "",
       true},
      {"the previous version cannot be moved back",
       false,
       ProofOf(ProofVerdict::Ended, 3),
       {"move old>install"},
       {},
       Join({swapped, proved, {"stop", "stop", "window open", "move install>new", "move old>install", "window shut"}}),
       {stillOld, RunStep::Install, Refusal, {EndedAtOnce, L"The new version stopped right after it started."}},
       "",
       "previous",
       "staged",
       "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    machine.folders = {{New, "staged"}, {Install, "previous"}};
    machine.running = c.wasRunning ? "previous" : "";
    machine.proof = c.proof;
    machine.failing = c.failing;
    machine.refused = c.refused;
    machine.settings = c.settings;
    machine.restarts = c.restarts;
    machine.logs = {c.logs, {}};
    machine.setupCannotStart = c.setupCannotStart;
    InstallOutcome report;
    EXPECT_EQ(InstallRelease({true, c.registers, Layout, "2.4.1"}, machine.Calls(), report), c.failure);
    EXPECT_EQ(machine.log, c.log);
    EXPECT_EQ(machine.folders.count(Install) ? machine.folders[Install] : "", c.installed);
    EXPECT_EQ(machine.folders.count(Old) ? machine.folders[Old] : "", c.old);
    EXPECT_EQ(machine.folders.count(New) ? machine.folders[New] : "", c.staged);
    EXPECT_EQ(machine.running, c.running);
    EXPECT_EQ(machine.pending, c.pending);
    // Nothing of the new release is kept.
    EXPECT_EQ(machine.remembered, "");
    EXPECT_EQ(machine.entry, "");
  }
}

TEST(InstallRelease, AnUpdateThatCouldNotBeWatchedCountsAndSaysSo) {
  FakeMachine machine;
  machine.folders = {{New, "staged"}, {Install, "previous"}};
  machine.running = "previous";
  machine.proof = ProofOf(ProofVerdict::NotWatched);
  InstallOutcome report;
  ASSERT_EQ(InstallRelease({true, false, Layout, "2.4.1"}, machine.Calls(), report), std::nullopt);
  EXPECT_EQ(report.record, std::vector<std::wstring>{L"The new version could not be watched."});
  EXPECT_EQ(machine.remembered, "2.4.1");
  EXPECT_EQ(machine.folders.count(Old), 0u);

  FakeMachine first;
  first.folders = {{New, "staged"}};
  first.proof = ProofOf(ProofVerdict::NotWatched);
  InstallOutcome installed;
  ASSERT_EQ(InstallRelease({false, true, Layout, "2.4.1"}, first.Calls(), installed), std::nullopt);
  EXPECT_EQ(installed.record, std::vector<std::wstring>{L"The new version could not be watched."});
}

TEST(InstallRelease, AFirstInstallationKeepsWhatItInstalledWhenItsServerStops) {
  for (const ProofVerdict verdict : {ProofVerdict::Ended, ProofVerdict::NoServer}) {
    FakeMachine machine;
    machine.folders = {{New, "staged"}};
    machine.proof = ProofOf(verdict, 3);
    InstallOutcome report;
    const PhaseResult failure = InstallRelease({false, true, Layout, "2.4.1"}, machine.Calls(), report);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, L"It installed but stopped right after it started. Its log is in " + LogFile);
    EXPECT_EQ(failure->step, RunStep::Start);
    EXPECT_EQ(failure->details, ProofRecord(machine.proof));
    EXPECT_EQ(machine.folders[Install], "staged");
    EXPECT_EQ(machine.remembered, "2.4.1");
    EXPECT_EQ(machine.entry, "2.4.1");
    EXPECT_EQ(machine.log.back(), "prove");
  }
}

TEST(UndoneUpdateMessage, EachCauseAndHowThePreviousVersionCameBack) {
  const std::wstring refusal = L"Couldn't make the server's data folder private: " + Data;
  const std::wstring notFolder = L"The server's settings are odd.";
  const struct {
    UndoCause cause;
    PreviousVersion previous;
    std::wstring refusal;
    std::wstring message;
  } cases[] = {
      {UndoCause::Proof, PreviousVersion::Running, L"",
       Stopped + L", so the previous version is running again. Its log is in " + LogFile},
      {UndoCause::Proof, PreviousVersion::BackInPlace, L"",
       Stopped + L", so the previous version is back in place. Its log is in " + LogFile},
      {UndoCause::Proof, PreviousVersion::NotStarted, L"",
       Stopped + L", and the previous version didn't start either. Its log is in " + LogFile},
      {UndoCause::NoStart, PreviousVersion::Running, L"",
       DidNotStart + L", so the previous version is running again. Its log is in " + LogFile},
      {UndoCause::NoStart, PreviousVersion::NotStarted, L"",
       DidNotStart + L", and the previous version didn't start either. Its log is in " + LogFile},
      {UndoCause::SetupFailed, PreviousVersion::Running, L"",
       L"Setup didn't finish (see above). The previous version is running again. Make a new setup code on Korvale and "
       L"run this again."},
      {UndoCause::SetupFailed, PreviousVersion::BackInPlace, L"",
       L"Setup didn't finish (see above). The previous version is back in place. Make a new setup code on Korvale and "
       L"run this again."},
      {UndoCause::SetupNotStarted, PreviousVersion::Running, L"",
       L"Couldn't start the server's setup command. The previous version is running again."},
      {UndoCause::SetupNotStarted, PreviousVersion::NotStarted, L"",
       L"Couldn't start the server's setup command. The previous version is back in place but didn't start. Its log "
       L"is in " +
           LogFile + L"."},
      {UndoCause::DataFolder, PreviousVersion::Running, refusal, refusal + L". The previous version is running again."},
      {UndoCause::DataFolder, PreviousVersion::BackInPlace, notFolder,
       notFolder + L" The previous version is back in place."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.message.begin(), c.message.end()));
    EXPECT_EQ(UndoneUpdateMessage(c.cause, c.previous, Layout, c.refusal), c.message);
  }
}

TEST(RestoreInterruptedSwap, APendingUpdateIsTakenBackByTheNextRun) {
  const std::wstring aside =
      L"Couldn't move the new version out of the way (is something using its folder?). The "
      L"previous version is in " +
      Old + L"; run this again to put it back.";
  const std::wstring stillOld =
      L"Couldn't put the previous version back in place. It is in " + Old + L"; run this again to put it back.";
  const Log backInPlace = {"stop",       "stop", "remove new", "window open", "move install>new", "move old>install",
                           "window shut"};
  const struct {
    const char* name;
    std::map<std::wstring, std::string> folders;
    bool registered;
    std::set<std::string> failing;
    Log log;
    PhaseResult failure;
    std::string installed;
    std::string old;
    std::string running;
    bool pending;
  } cases[] = {
      {"cut off after the swap",
       {{Install, "staged"}, {Old, "previous"}},
       true,
       {},
       Join({backInPlace, {"start", "remove new", "clear pending"}}),
       std::nullopt,
       "previous",
       "",
       "previous",
       false},
      {"cut off after the swap, the service gone",
       {{Install, "staged"}, {Old, "previous"}},
       false,
       {},
       Join({backInPlace, {"remove new", "clear pending"}}),
       std::nullopt,
       "previous",
       "",
       "",
       false},
      {"the new version cannot be moved out of the way",
       {{Install, "staged"}, {Old, "previous"}},
       true,
       {"move install>new"},
       {"stop", "stop", "remove new", "window open", "move install>new", "window shut"},
       Stop(aside),
       "staged",
       "previous",
       "",
       true},
      {"the previous version cannot be moved back",
       {{Install, "staged"}, {Old, "previous"}},
       true,
       {"move old>install"},
       backInPlace,
       Stop(stillOld),
       "",
       "previous",
       "",
       true},
      {"cut off between the renames",
       {{Old, "previous"}},
       true,
       {},
       {"move old>install", "start without waiting", "clear pending"},
       std::nullopt,
       "previous",
       "",
       "previous",
       false},
      {"cut off before the swap",
       {{Install, "previous"}},
       true,
       {},
       {"clear pending"},
       std::nullopt,
       "previous",
       "",
       "previous",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    machine.folders = c.folders;
    machine.registered = c.registered;
    machine.failing = c.failing;
    machine.pending = true;
    machine.running = c.folders.count(Install) != 0 ? c.folders.at(Install) : "";
    EXPECT_EQ(RestoreInterruptedSwap({true, false, Layout, ""}, machine.Calls()), c.failure);
    EXPECT_EQ(machine.log, c.log);
    EXPECT_EQ(machine.folders.count(Install) ? machine.folders[Install] : "", c.installed);
    EXPECT_EQ(machine.folders.count(Old) ? machine.folders[Old] : "", c.old);
    EXPECT_EQ(machine.running, c.running);
    EXPECT_EQ(machine.pending, c.pending);
  }
}
