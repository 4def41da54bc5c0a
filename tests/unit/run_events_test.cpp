/*
 * Compares the events that InstalledEvent, FailedEvent and RemovedEvent build with the exact type,
 * id and lines expected in the Windows event log. Two more tests fix the step names used in
 * failure events and the registry values that register the event source. No event is written here:
 * the functions only return data.
 */
#include "winint/run_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product/build_config.h"

namespace {

// Built from ProductVersion, so a new version number does not break the table. It is the second
// line of every installation and update event.
const std::wstring SetupLine = std::wstring(L"Setup ") + ProductVersion + L".";

}  // namespace

TEST(RunEvents, WhatEachRunLeavesInTheLog) {
  const std::wstring data = L"C:\\ProgramData\\Korvale Server";
  // The flag false marks a plain Win32 code rather than an HRESULT.
  const SystemError held = {ERROR_SHARING_VIOLATION, false};
  const struct {
    const char* why;
    RunEvent event;
    // Type, id and lines in order. The id tells the kind of run: 1000 for an installation or
    // update, 1001 for a failure, 1002 for a removal.
    RunEvent expected;
  } cases[] = {
      {"a first installation",
       InstalledEvent(L"2.4.1", false, std::nullopt),
       {EVENTLOG_INFORMATION_TYPE, 1000, {L"Korvale Server 2.4.1 was installed.", SetupLine}}},
      // A first installation stopped nothing of its own, whatever time it was handed.
      {"a first installation given the times of an update",
       InstalledEvent(L"2.4.1", false, 412, 380),
       {EVENTLOG_INFORMATION_TYPE, 1000, {L"Korvale Server 2.4.1 was installed.", SetupLine}}},
      {"an update",
       InstalledEvent(L"2.10", true, 412),
       {EVENTLOG_INFORMATION_TYPE,
        1000,
        {L"Korvale Server 2.10 was updated.", SetupLine, L"The service was stopped for 412 ms."}}},
      {"an update whose new server was seen",
       InstalledEvent(L"2.10", true, 412, 380),
       {EVENTLOG_INFORMATION_TYPE,
        1000,
        {L"Korvale Server 2.10 was updated.", SetupLine, L"The service was stopped for 412 ms.",
         L"Its server started 380 ms after the stop request."}}},
      {"an update whose server was created before the stop request (another clock), and not watched",
       InstalledEvent(L"2.10", true, 412, -5, {L"The new version could not be watched."}),
       {EVENTLOG_INFORMATION_TYPE,
        1000,
        {L"Korvale Server 2.10 was updated.", SetupLine, L"The service was stopped for 412 ms.",
         L"The new version could not be watched."}}},
      {"a release that states no version",
       InstalledEvent(L"", false, std::nullopt),
       {EVENTLOG_INFORMATION_TYPE, 1000, {L"Korvale Server was installed.", SetupLine}}},
      {"a failure Windows caused",
       FailedEvent({L"Couldn't replace the old version (is something using its folder?).", RunStep::Install, held}),
       {EVENTLOG_ERROR_TYPE,
        1001,
        {L"Couldn't replace the old version (is something using its folder?).", L"install", SystemErrorText(held)}}},
      {"a refused answer",
       FailedEvent({L"That setup code doesn't look right. Copy it again from Korvale.", RunStep::Opening, {}}),
       {EVENTLOG_ERROR_TYPE, 1001, {L"That setup code doesn't look right. Copy it again from Korvale.", L"opening"}}},
      {"the download's own code",
       FailedEvent({L"Couldn't download runtime.", RunStep::Download, HresultError(static_cast<HRESULT>(0x800C0007))}),
       {EVENTLOG_ERROR_TYPE, 1001, {L"Couldn't download runtime.", L"download", L"Windows error 0x800C0007"}}},
      {"details between the step and the Windows error",
       FailedEvent({L"Couldn't copy server.", RunStep::Staging, held, {L"robocopy ended with exit code 16."}}),
       {EVENTLOG_ERROR_TYPE,
        1001,
        {L"Couldn't copy server.", L"staging", L"robocopy ended with exit code 16.", SystemErrorText(held)}}},
      {"removed, data kept",
       RemovedEvent(DataOutcome::Kept, data),
       {EVENTLOG_INFORMATION_TYPE, 1002, {L"Korvale Server was removed.", L"Its data was kept in " + data + L"."}}},
      {"removed with its data",
       RemovedEvent(DataOutcome::Deleted, data),
       {EVENTLOG_INFORMATION_TYPE, 1002, {L"Korvale Server was removed.", L"Its data was deleted."}}},
      {"removed, the data partly",
       RemovedEvent(DataOutcome::NotAllDeleted, data),
       {EVENTLOG_INFORMATION_TYPE,
        1002,
        {L"Korvale Server was removed.", L"Its data was to be deleted, but some of it is still in " + data + L"."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The whole event is compared, so an extra line or a changed order fails. Traced for the
    // update given 412 and -5: the stop of 412 ms gets its line, the negative start time gets
    // none, and the extra detail comes last. In a failure the order is message, step, details,
    // then the Windows error, and that last line is left out when there is no error, as in the
    // refused answer.
    EXPECT_EQ(c.event, c.expected);
  }
}

TEST(RunStepName, EveryStepHasTheNameTheLogKeeps) {
  // Paired with the steps below by index, so both lists must keep the same order and length. A new
  // step has to be added to both, because the loop cannot notice one that is missing from each.
  const std::vector<std::wstring> names = {L"opening",      L"download", L"staging",  L"install",
                                           L"registration", L"start",    L"uninstall"};
  const RunStep steps[] = {RunStep::Opening,      RunStep::Download, RunStep::Staging,  RunStep::Install,
                           RunStep::Registration, RunStep::Start,    RunStep::Uninstall};
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(RunStepName(steps[i]), names[i]);
  }
}

TEST(EventSourceValues, TheInstalledProgramAsMessageFileForEveryKindOfEvent) {
  const auto values = EventSourceValues(L"C:\\Program Files\\Korvale Server\\KorvaleServer.exe");
  // Stops the test here if the count is wrong, since the lines below index both entries.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_STREQ(values[0].name, L"EventMessageFile");
  // An expandable string, the type Windows documents for this value. The path holds no variable,
  // so it reads the same after expansion.
  EXPECT_EQ(values[0].type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(values[0].text, L"C:\\Program Files\\Korvale Server\\KorvaleServer.exe");
  EXPECT_STREQ(values[1].name, L"TypesSupported");
  // A sum of bits: error 1, warning 2 and information 4. The events above use the error and
  // information types.
  EXPECT_EQ(values[1].number, static_cast<DWORD>(7));
  // The last part of the key must be the source's name, because Windows looks up the message file
  // under the name an event was reported with.
  EXPECT_EQ(std::wstring(EventSourceKey),
            L"System\\CurrentControlSet\\Services\\EventLog\\Application\\" + std::wstring(EventSourceName));
}
