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
  DataFolderOutcome dataFolder = {DataFolderResult::Ready, {}};
  std::vector<DataFolderResult> settings;  // what each check of the settings files finds; then ready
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
  DataFolderOutcome logs = {DataFolderResult::Ready, {}};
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

  bool Start() {
    running = folders.count(Install) != 0 ? folders[Install] : "";
    return !running.empty();
  }

  bool Exists(const std::wstring& path) const {
    for (const auto& [folder, version] : folders) {
      if (path == folder || (path == folder + L"\\KorvaleServer.exe" && version != "leftover")) return true;
    }
    return false;
  }

  Result Move(const std::wstring& from, const std::wstring& to) {
    const Result moved = Step("move " + Short(from) + ">" + Short(to));
    if (!moved || folders.count(from) == 0 || folders.count(to) != 0) {
      return moved ? Failed({ERROR_ALREADY_EXISTS, false}) : moved;
    }
    folders[to] = folders[from];
    folders.erase(from);
    return moved;
  }

  bool StopService() {
    log.push_back("stop");
    const std::string was = running;
    running.clear();
    if (was == "staged" && restarts > 0) {
      --restarts;
      running = was;
    }
    return !was.empty();
  }

  DataFolderOutcome CheckSettings() {
    log.push_back("settings");
    const DataFolderResult found = settings.empty() ? DataFolderResult::Ready : settings.front();
    if (!settings.empty()) settings.erase(settings.begin());
    return DataFolderOutcome{found, {}};
  }

  CommandResult RunServerSetup() {
    const bool ran = static_cast<bool>(Step("setup"));
    if (setupEnds) return *setupEnds;
    return setupCannotStart ? CommandResult{-1, Refusal} : CommandResult{ran ? 0 : 1, {}};
  }

  // The machine behind a call's context, and a call's entry in the log.
  static FakeMachine& Of(void* context) { return *static_cast<FakeMachine*>(context); }
  static void Note(void* context, const char* entry) { Of(context).log.push_back(entry); }

  InstallCalls Calls() {
    return {
        .context = this,
        .print =
            [](void* c, const std::wstring& line) {
              Of(c).log.push_back("print " + std::string(line.begin(), line.end()));
            },
        .placeServiceProgram = [](void* c) { return Of(c).Step("place"); },
        .prepareDataFolder =
            [](void* c) {
              Note(c, "data");
              return PreparedDataFolder{Of(c).dataFolder, {}};
            },
        .checkBeforeRegistration = [](void* c, HANDLE) { return Of(c).CheckSettings(); },
        .holdLogsFolder =
            [](void* c, HANDLE) {
              Note(c, "hold logs");
              return Of(c).logs;
            },
        .releaseLogsFolder = [](void* c) { Note(c, "let go of logs"); },
        .registerService =
            [](void* c) {
              const Result configured = Of(c).Step("register");
              return Of(c).failing.count("service being removed") != 0 ? Failed(MarkedForDelete) : configured;
            },
        .probeServiceRemoval =
            [](void* c) {
              Note(c, "probe");
              return Of(c).failing.count("service being removed") != 0 ? Failed(MarkedForDelete) : Succeeded();
            },
        .integrate = [](void* c) { Note(c, "integrate"); },
        .writeUninstallEntry =
            [](void* c, const std::string& version) {
              Note(c, "entry");
              Of(c).entry = version;
            },
        .exists = [](void* c, const std::wstring& path) { return Of(c).Exists(path); },
        .removeFolder =
            [](void* c, const std::wstring& path) {
              const Result removed = Of(c).Step("remove " + Short(path));
              if (removed) Of(c).folders.erase(path);
              return removed;
            },
        .move = [](void* c, const std::wstring& from, const std::wstring& to) { return Of(c).Move(from, to); },
        .sleep =
            [](void* c, DWORD ms) {
              Of(c).log.push_back("wait " + std::to_string(ms));
              Of(c).clock += ms;
            },
        .openSwapWindow = [](void* c) { Note(c, "window open"); },
        .closeSwapWindow = [](void* c) { Note(c, "window shut"); },
        .serviceRegistered = [](void* c) { return Of(c).registered; },
        .stopService = [](void* c) { return Of(c).StopService(); },
        .startService =
            [](void* c) {
              const Result started = Of(c).Step("start");
              return started && Of(c).Start() ? started : Failed(started.error);
            },
        .startServiceNoWait =
            [](void* c) {
              Note(c, "start without waiting");
              Of(c).Start();
            },
        .runServerSetup = [](void* c) { return Of(c).RunServerSetup(); },
        .proveServerRuns =
            [](void* c) {
              Note(c, "prove");
              Of(c).clock += 10000;
              return Of(c).proof;
            },
        .rememberRelease =
            [](void* c, const std::string& version) {
              Note(c, "remember");
              Of(c).remembered = version;
            },
        .markUpdatePending =
            [](void* c) {
              Note(c, "mark pending");
              Of(c).pending = true;
            },
        .updatePending = [](void* c) { return Of(c).pending; },
        .clearUpdatePending =
            [](void* c) {
              Note(c, "clear pending");
              Of(c).pending = false;
              return true;
            },
        .now = [](void* c) { return Of(c).clock; },
        .systemTime = [](void* c) { return static_cast<LONGLONG>(Of(c).clock); },
    };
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
    const char* name = "";
    bool update = false;
    bool registers = false;
    std::set<std::string> failing = {};
    DataFolderResult dataFolder = DataFolderResult::Ready;
    Log log = {};
    PhaseResult failure = std::nullopt;
    std::string installed = "";  // what the program folder holds afterwards
    std::string old = "";        // what the old folder holds afterwards ("" when gone)
    std::string running = "";    // what the service runs afterwards ("" when stopped)
    std::vector<DataFolderResult> settings = {};
    std::optional<CommandResult> setupEnds = {};
  };
  const std::wstring beingRemoved =
      L"The Windows service is still being removed. Close the Services window, or restart Windows, and run this "
      L"again.";
  const std::wstring linked = L"The server's settings in " + Data +
                              L" are a link, so they weren't used. Move them out of the way and run this again.";
  const Case cases[] = {
      {.name = "update",
       .update = true,
       .log = Join({BeforeTheStop,
                    {"stop", "window open", "move install>old", "move new>install", "window shut"},
                    StartedAndCommitted}),
       .installed = Staged,
       .running = Staged},
      {.name = "update with a new code",
       .update = true,
       .registers = true,
       .log = Join({BeforeTheStopWithACode,
                    {"stop", "window open", "move install>old", "move new>install", "window shut"},
                    Registered,
                    StartedAndCommitted}),
       .installed = Staged,
       .running = Staged},
      {.name = "first installation",
       .registers = true,
       .log = Join({{"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install",
                     "window shut", "remove old", "data"},
                    Registered,
                    {"register", "integrate", "entry", "print Starting...", "start", "remember",
                     "print Checking that it runs...", "prove"}}),
       .installed = Staged,
       .running = Staged},
      // Before the stop: the old server keeps serving.
      {.name = "the service program cannot be placed",
       .update = true,
       .failing = {"place"},
       .log = {"place"},
       .failure = Stop(L"Couldn't place the service program."),
       .installed = Previous,
       .running = Previous},
      {.name = "the data folder is not an administrator's",
       .update = true,
       .dataFolder = DataFolderResult::NotAnAdministratorsFolder,
       .log = {"place", "print Installing...", "data"},
       .failure =
           Stop(L"The folder " + Data +
                    L" wasn't made by an administrator, so it wasn't used. Move it out of the way and run this again.",
                RunStep::Install, {}),
       .installed = Previous,
       .running = Previous},
      {.name = "the data folder's walk fails",
       .update = true,
       .dataFolder = DataFolderResult::Failed,
       .log = {"place", "print Installing...", "data"},
       .failure = Stop(L"Couldn't make the server's data folder private: " + Data),
       .installed = Previous,
       .running = Previous},
      {.name = "a settings file is a link",
       .update = true,
       .registers = true,
       .log = {"place", "print Installing...", "data", "settings"},
       .failure = Stop(linked, RunStep::Install, {}),
       .installed = Previous,
       .running = Previous,
       .settings = {DataFolderResult::SettingsAreLinks}},
      // Before the swap and before the registration uses the code: nothing has changed.
      {.name = "first installation: the service is still being removed",
       .registers = true,
       .failing = {"service being removed"},
       .log = {"place", "print Installing...", "probe"},
       .failure = Stop(beingRemoved, RunStep::Install, MarkedForDelete)},
      {.name = "update: the service is still being removed",
       .update = true,
       .failing = {"service being removed"},
       .log = {"place", "print Installing...", "data", "register"},
       .failure = Stop(beingRemoved, RunStep::Install, MarkedForDelete),
       .installed = Previous,
       .running = Previous},
      {.name = "the service cannot be configured",
       .update = true,
       .failing = {"register"},
       .log = {"place", "print Installing...", "data", "register"},
       .failure = Stop(L"Couldn't register the Windows service."),
       .installed = Previous,
       .running = Previous},
      {.name = "a leftover old folder cannot be cleared",
       .update = true,
       .failing = {"remove old"},
       .log = BeforeTheMark,
       .failure = Stop(couldNotClear),
       .installed = Previous,
       .old = "leftover",
       .running = Previous},
      // The swap: what was changed is put back, and the previous version runs again.
      {.name = "the old folder cannot be moved aside",
       .update = true,
       .failing = {"move install>old"},
       .log =
           Join({BeforeTheStop, {"stop", "window open", "move install>old", "start", "window shut", "clear pending"}}),
       .failure = Stop(L"Couldn't replace the old version (is something using its folder?)."),
       .installed = Previous,
       .running = Previous},
      {.name = "the new folder cannot be moved in",
       .update = true,
       .failing = {"move new>install"},
       .log = Join({BeforeTheStop,
                    {"stop", "window open", "move install>old", "move new>install", "move old>install", "start",
                     "window shut", "clear pending"}}),
       .failure = Stop(L"Couldn't put the new version in place."),
       .installed = Previous,
       .running = Previous},
      // A version that could not be moved back is not started, and the run says where it is.
      {.name = "the previous version cannot be moved back",
       .update = true,
       .failing = {"move new>install", "move old>install"},
       .log = Join({BeforeTheStop,
                    {"stop", "window open", "move install>old", "move new>install", "move old>install", "window shut",
                     "clear pending"}}),
       .failure = Stop(stillOld),
       .old = Previous},
      {.name = "first installation: the new folder cannot be moved in",
       .registers = true,
       .failing = {"move new>install"},
       .log = {"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install",
               "window shut"},
       .failure = Stop(L"Couldn't put the new version in place.")},
      {.name = "first installation: a settings file in kept data is a link",
       .registers = true,
       .log = {"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install",
               "window shut", "remove old", "data", "hold logs", "settings", "let go of logs"},
       .failure = Stop(linked, RunStep::Install, {}),
       .installed = Staged,
       .settings = {DataFolderResult::SettingsAreLinks}},
      // Its exit code is recorded in decimal, a status code as the unsigned number it is.
      {.name = "first installation: the registration is refused",
       .registers = true,
       .log = {"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install",
               "window shut", "remove old", "data", "hold logs", "settings", "print Registering with Korvale...",
               "setup", "let go of logs"},
       .failure = Failure{setupFailed,
                          RunStep::Registration,
                          {},
                          {L"The server's setup command ended with exit code 3221225477."}},
       .installed = Staged,
       .setupEnds = CommandResult{static_cast<int>(0xC0000005u), {}}},
      {.name = "first installation: the setup command cannot start",
       .registers = true,
       .log = {"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install",
               "window shut", "remove old", "data", "hold logs", "settings", "print Registering with Korvale...",
               "setup", "let go of logs"},
       .failure =
           Stop(L"Couldn't start the server's setup command.", RunStep::Registration, {ERROR_BAD_EXE_FORMAT, false}),
       .installed = Staged,
       .setupEnds = CommandResult{-1, {ERROR_BAD_EXE_FORMAT, false}}},
      {.name = "first installation: its start fails",
       .failing = {"start"},
       .log = {"place", "print Installing...", "probe", "stop", "remove old", "window open", "move new>install",
               "window shut", "remove old", "data", "register", "integrate", "entry", "print Starting...", "start",
               "remember"},
       .failure = Stop(notStarted, RunStep::Start),
       .installed = Staged},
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
    machine.dataFolder = {c.dataFolder, c.dataFolder == DataFolderResult::Failed ? Refusal : SystemError{}};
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
    const char* name = "";
    std::map<std::string, int> refused = {};
    Log swap = {};  // from the stop on
    PhaseResult failure = std::nullopt;
    std::string installed = "";
    std::string old = "";
    std::string running = "";
  } cases[] = {
      {.name = "the first rename refused once",
       .refused = {{"move install>old", 1}},
       .swap = Join({{"stop", "window open"}, Tried("move install>old", {20}), {"move new>install"}, afterTheSwap}),
       .installed = "staged",
       .running = "staged"},
      {.name = "the second rename refused twice",
       .refused = {{"move new>install", 2}},
       .swap = Join({{"stop", "window open", "move install>old"}, Tried("move new>install", {20, 40}), afterTheSwap}),
       .installed = "staged",
       .running = "staged"},
      {.name = "the second rename refused past 5 s: undone",
       .refused = {{"move new>install", 1000}},
       .swap = Join({{"stop", "window open", "move install>old"},
                     Tried("move new>install", PastFiveSeconds),
                     {"move old>install", "start", "window shut", "clear pending"}}),
       .failure = Stop(L"Couldn't put the new version in place.", RunStep::Install, Sharing),
       .installed = "previous",
       .running = "previous"},
      {.name = "the undo's move back refused once",
       .refused = {{"move new>install", 1000}, {"move old>install", 1}},
       .swap = Join({{"stop", "window open", "move install>old"},
                     Tried("move new>install", PastFiveSeconds),
                     Tried("move old>install", {20}),
                     {"start", "window shut", "clear pending"}}),
       .failure = Stop(L"Couldn't put the new version in place.", RunStep::Install, Sharing),
       .installed = "previous",
       .running = "previous"},
      {.name = "the undo's move back refused past 5 s: said, and not started",
       .refused = {{"move new>install", 1000}, {"move old>install", 1000}},
       .swap = Join({{"stop", "window open", "move install>old"},
                     Tried("move new>install", PastFiveSeconds),
                     Tried("move old>install", PastFiveSeconds),
                     {"window shut", "clear pending"}}),
       .failure = Stop(stillOld, RunStep::Install, Sharing),
       .old = "previous"},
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
    const char* name = "";
    std::map<std::wstring, std::string> folders = {};
    bool registered = true;
    bool moveFails = false;
    int refusals = 0;
    Log log = {};
    PhaseResult failure = std::nullopt;
    std::string installed = "";
  } cases[] = {
      {.name = "nothing was cut off", .folders = {{Install, "previous"}, {Old, "previous"}}, .installed = "previous"},
      {.name = "a first installation"},
      {.name = "an old folder without a program", .folders = {{Old, "leftover"}}},
      {.name = "an old folder beside no service", .folders = {{Old, "previous"}}, .registered = false},
      {.name = "cut off between the renames",
       .folders = {{Old, "previous"}},
       .log = {"move old>install", "start without waiting"},
       .installed = "previous"},
      {.name = "refused for a moment",
       .folders = {{Old, "previous"}},
       .refusals = 2,
       .log = Join({Tried("move old>install", {20, 40}), {"start without waiting"}}),
       .installed = "previous"},
      {.name = "it cannot be moved back",
       .folders = {{Old, "previous"}},
       .moveFails = true,
       .log = {"move old>install"},
       .failure = Stop(notBack)},
      {.name = "refused past 5 s",
       .folders = {{Old, "previous"}},
       .refusals = 1000,
       .log = Tried("move old>install", PastFiveSeconds),
       .failure = Stop(notBack, RunStep::Install, Sharing)},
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
    const char* name = "";
    bool update = false;
    int refusals = 0;
    bool installed = false;
    ULONGLONG minSpanMs = 0;
    ULONGLONG maxSpanMs = 0;
  } cases[] = {
      // 45 refusals: 620 ms of growing pauses, then forty of 500 ms, 21 s in all.
      {.name = "a first installation refused for 21 s",
       .refusals = 45,
       .installed = true,
       .minSpanMs = 20000,
       .maxSpanMs = 22000},
      {.name = "a first installation refused for ever", .refusals = 1000000, .minSpanMs = 29500, .maxSpanMs = 30000},
      {.name = "an update refused for ever keeps its 5 s",
       .update = true,
       .refusals = 1000000,
       .minSpanMs = 4500,
       .maxSpanMs = 5000},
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
    const char* name = "";
    bool registers = false;
    ProofOutcome proof = FakeMachine::Passing();
    std::set<std::string> failing = {};
    std::map<std::string, int> refused = {};
    Log log = {};
    Failure failure = {};
    std::string installed = "";  // what each folder holds afterwards ("" when gone)
    std::string old = "";
    std::string staged = "";  // the new folder
    std::string running = "";
    bool pending = false;  // UpdatePending afterwards
    std::vector<DataFolderResult> settings = {};
    bool wasRunning = true;
    int restarts = 0;
    DataFolderResult logs = DataFolderResult::Ready;
    bool setupCannotStart = false;
  };
  const Case cases[] = {
      {.name = "the server ends at once",
       .proof = ProofOf(ProofVerdict::Ended, 3),
       .log = Join({swapped, proved, {"stop"}, TakenBack}),
       .failure = {Stopped + L", so the previous version is running again. Its log is in " + LogFile,
                   RunStep::Start,
                   {},
                   {EndedAtOnce}},
       .installed = "previous",
       .running = "previous"},
      {.name = "no server appears",
       .proof = ProofOf(ProofVerdict::NoServer),
       .log = Join({swapped, proved, {"stop"}, TakenBack}),
       .failure = {DidNotStart + L", so the previous version is running again. Its log is in " + LogFile,
                   RunStep::Start,
                   {},
                   {L"No server process appeared."}},
       .installed = "previous",
       .running = "previous"},
      {.name = "the start fails, the previous version starts",
       .refused = {{"start", 1}},
       .log = Join({swapped, {"print Starting...", "start"}, TakenBack}),
       .failure = {DidNotStart + L", so the previous version is running again. Its log is in " + LogFile,
                   RunStep::Start, Sharing},
       .installed = "previous",
       .running = "previous"},
      {.name = "the start fails, and the previous version's too",
       .failing = {"start"},
       .log = Join({swapped, {"print Starting...", "start"}, TakenBack}),
       .failure = {DidNotStart + L", and the previous version didn't start either. Its log is in " + LogFile,
                   RunStep::Start, Refusal},
       .installed = "previous"},
      {.name = "the service was not running before the update",
       .proof = ProofOf(ProofVerdict::Ended, 3),
       .log = Join({swapped,
                    proved,
                    {"stop", "stop", "window open", "move install>new", "move old>install", "window shut", "remove new",
                     "clear pending"}}),
       .failure = {Stopped + L", so the previous version is back in place. Its log is in " + LogFile,
                   RunStep::Start,
                   {},
                   {EndedAtOnce}},
       .installed = "previous",
       .wasRunning = false},
      {.name = "the recovery restarted the host meanwhile",
       .proof = ProofOf(ProofVerdict::Ended, 3),
       .log = Join({swapped, proved, {"stop", "stop"}, TakenBack}),
       .failure = {Stopped + L", so the previous version is running again. Its log is in " + LogFile,
                   RunStep::Start,
                   {},
                   {EndedAtOnce}},
       .installed = "previous",
       .running = "previous",
       .restarts = 1},
      {.name = "the setup command ends with an error",
       .registers = true,
       .failing = {"setup"},
       .log = Join({swappedWithACode, Registered, TakenBack}),
       .failure =
           {L"Setup didn't finish (see above). The previous version is running again. Make a new setup code on Korvale "
            L"and run this again.",
            RunStep::Registration,
            {},
            {L"The server's setup command ended with exit code 1."}},
       .installed = "previous",
       .running = "previous"},
      {.name = "the setup command ends with an error, and the previous version does not start",
       .registers = true,
       .failing = {"setup"},
       .refused = {{"start", 1}},
       .log = Join({swappedWithACode, Registered, TakenBack}),
       .failure =
           {L"Setup didn't finish (see above). The previous version is back in place but didn't start. Its log is in " +
                LogFile + L". Make a new setup code on Korvale and run this again.",
            RunStep::Registration,
            {},
            {L"The server's setup command ended with exit code 1."}},
       .installed = "previous"},
      {.name = "the setup command cannot start",
       .registers = true,
       .log = Join({swappedWithACode, Registered, TakenBack}),
       .failure = {L"Couldn't start the server's setup command. The previous version is running again.",
                   RunStep::Registration, Refusal},
       .installed = "previous",
       .running = "previous",
       .setupCannotStart = true},
      {.name = "a settings file became a link before the stop",
       .registers = true,
       .log = Join({swappedWithACode, {"hold logs", "settings", "let go of logs"}, TakenBack}),
       .failure = {linked + L" The previous version is running again.", RunStep::Install, {}},
       .installed = "previous",
       .running = "previous",
       .settings = {DataFolderResult::Ready, DataFolderResult::SettingsAreLinks}},
      {.name = "the logs folder cannot be held",
       .registers = true,
       .log = Join({swappedWithACode, {"hold logs", "let go of logs"}, TakenBack}),
       .failure = {L"Couldn't make the server's data folder private: " + Data +
                       L". The previous version is running again.",
                   RunStep::Install,
                   {}},
       .installed = "previous",
       .running = "previous",
       .logs = DataFolderResult::Failed},
      // An undo step that fails ends the undo: the run says where the previous version is, and
      // the next run puts it back.
      {.name = "the new version cannot be moved out of the way",
       .proof = ProofOf(ProofVerdict::Ended, 3),
       .failing = {"move install>new"},
       .log = Join({swapped, proved, {"stop", "stop", "window open", "move install>new", "window shut"}}),
       .failure = {aside, RunStep::Install, Refusal, {EndedAtOnce, L"The new version stopped right after it started."}},
       .installed = "staged",
       .old = "previous",
       .pending = true},
      {.name = "the previous version cannot be moved back",
       .proof = ProofOf(ProofVerdict::Ended, 3),
       .failing = {"move old>install"},
       .log = Join(
           {swapped, proved, {"stop", "stop", "window open", "move install>new", "move old>install", "window shut"}}),
       .failure =
           {stillOld, RunStep::Install, Refusal, {EndedAtOnce, L"The new version stopped right after it started."}},
       .old = "previous",
       .staged = "staged",
       .pending = true},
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
    UndoCause cause = UndoCause::Proof;
    PreviousVersion previous = PreviousVersion::Running;
    std::wstring refusal = L"";
    std::wstring message = L"";
  } cases[] = {
      {.cause = UndoCause::Proof,
       .previous = PreviousVersion::Running,
       .message = Stopped + L", so the previous version is running again. Its log is in " + LogFile},
      {.cause = UndoCause::Proof,
       .previous = PreviousVersion::BackInPlace,
       .message = Stopped + L", so the previous version is back in place. Its log is in " + LogFile},
      {.cause = UndoCause::Proof,
       .previous = PreviousVersion::NotStarted,
       .message = Stopped + L", and the previous version didn't start either. Its log is in " + LogFile},
      {.cause = UndoCause::NoStart,
       .previous = PreviousVersion::Running,
       .message = DidNotStart + L", so the previous version is running again. Its log is in " + LogFile},
      {.cause = UndoCause::NoStart,
       .previous = PreviousVersion::NotStarted,
       .message = DidNotStart + L", and the previous version didn't start either. Its log is in " + LogFile},
      {.cause = UndoCause::SetupFailed,
       .previous = PreviousVersion::Running,
       .message = L"Setup didn't finish (see above). The previous version is running again. Make a new setup code on "
                  L"Korvale and "
                  L"run this again."},
      {.cause = UndoCause::SetupFailed,
       .previous = PreviousVersion::BackInPlace,
       .message = L"Setup didn't finish (see above). The previous version is back in place. Make a new setup code on "
                  L"Korvale and "
                  L"run this again."},
      {.cause = UndoCause::SetupNotStarted,
       .previous = PreviousVersion::Running,
       .message = L"Couldn't start the server's setup command. The previous version is running again."},
      {.cause = UndoCause::SetupNotStarted,
       .previous = PreviousVersion::NotStarted,
       .message = L"Couldn't start the server's setup command. The previous version is back in place but didn't start. "
                  L"Its log "
                  L"is in " +
                  LogFile + L"."},
      {.cause = UndoCause::DataFolder,
       .previous = PreviousVersion::Running,
       .refusal = refusal,
       .message = refusal + L". The previous version is running again."},
      {.cause = UndoCause::DataFolder,
       .previous = PreviousVersion::BackInPlace,
       .refusal = notFolder,
       .message = notFolder + L" The previous version is back in place."},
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
    const char* name = "";
    std::map<std::wstring, std::string> folders = {};
    bool registered = true;
    std::set<std::string> failing = {};
    Log log = {};
    PhaseResult failure = std::nullopt;
    std::string installed = "";
    std::string old = "";
    std::string running = "";
    bool pending = false;
  } cases[] = {
      {.name = "cut off after the swap",
       .folders = {{Install, "staged"}, {Old, "previous"}},
       .log = Join({backInPlace, {"start", "remove new", "clear pending"}}),
       .installed = "previous",
       .running = "previous"},
      {.name = "cut off after the swap, the service gone",
       .folders = {{Install, "staged"}, {Old, "previous"}},
       .registered = false,
       .log = Join({backInPlace, {"remove new", "clear pending"}}),
       .installed = "previous"},
      {.name = "the new version cannot be moved out of the way",
       .folders = {{Install, "staged"}, {Old, "previous"}},
       .failing = {"move install>new"},
       .log = {"stop", "stop", "remove new", "window open", "move install>new", "window shut"},
       .failure = Stop(aside),
       .installed = "staged",
       .old = "previous",
       .pending = true},
      {.name = "the previous version cannot be moved back",
       .folders = {{Install, "staged"}, {Old, "previous"}},
       .failing = {"move old>install"},
       .log = backInPlace,
       .failure = Stop(stillOld),
       .old = "previous",
       .pending = true},
      {.name = "cut off between the renames",
       .folders = {{Old, "previous"}},
       .log = {"move old>install", "start without waiting", "clear pending"},
       .installed = "previous",
       .running = "previous"},
      {.name = "cut off before the swap",
       .folders = {{Install, "previous"}},
       .log = {"clear pending"},
       .installed = "previous",
       .running = "previous"},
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
