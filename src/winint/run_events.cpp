/*
 * Builds the event records of setup and uninstall runs, and the registry values that register
 * their source. Each builder puts the sentence an administrator should read first and appends
 * optional strings behind it, so the order of strings is part of the record. Nothing here writes
 * to the log or the registry; the callers get plain values.
 */
#include "winint/run_events.h"

#include "product/build_config.h"
#include "product/product.h"
#include "sys/decimal_text.h"
#include "sys/text_join.h"

const wchar_t* RunStepName(RunStep step) {
  switch (step) {
    case RunStep::Opening:
      return L"opening";
    case RunStep::Download:
      return L"download";
    case RunStep::Staging:
      return L"staging";
    case RunStep::Install:
      return L"install";
    case RunStep::Registration:
      return L"registration";
    case RunStep::Start:
      return L"start";
    case RunStep::Uninstall:
      return L"uninstall";
  }
  // Reached only by a value outside the enum, which gets an empty name rather than a null pointer.
  return L"";
}

RunEvent InstalledEvent(const std::wstring& releaseVersion, bool update, std::optional<ULONGLONG> stoppedMs,
                        std::optional<LONGLONG> serverStartedMs, const std::vector<std::wstring>& more) {
  // A build that checks no release version may install a release that states none.
  RunEvent event{EVENTLOG_INFORMATION_TYPE,
                 InstalledEventId,
                 {Join({DisplayName, releaseVersion.empty() ? L"" : L" ", releaseVersion,
                        update ? L" was updated." : L" was installed."}),
                  Join({L"Setup ", ProductVersion, L"."})}};
  // Both timings belong to an update; a first install leaves them out even when the caller passes
  // them.
  if (update && stoppedMs) {
    event.strings.push_back(L"The service was stopped for " + DecimalText(*stoppedMs) + L" ms.");
  }
  // A negative time, possible when the clock was set back, is dropped: the cast to unsigned would
  // turn -1 into 18446744073709551615.
  if (update && serverStartedMs && *serverStartedMs >= 0) {
    event.strings.push_back(L"Its server started " + DecimalText(static_cast<std::uint64_t>(*serverStartedMs)) +
                            L" ms after the stop request.");
  }
  for (const std::wstring& line : more) {
    event.strings.push_back(line);
  }
  return event;
}

RunEvent FailedEvent(const Failure& failure) {
  RunEvent event{EVENTLOG_ERROR_TYPE, FailedEventId, {failure.message, RunStepName(failure.step)}};
  for (const std::wstring& detail : failure.details) {
    event.strings.push_back(detail);
  }
  // The Windows error comes last, after any details, and is left out when Windows refused nothing.
  if (failure.error) {
    event.strings.push_back(SystemErrorText(failure.error));
  }
  return event;
}

RunEvent RemovedEvent(DataOutcome data, const std::wstring& dataFolder) {
  // The text for kept data is the starting value; the other two outcomes replace it. Only full
  // deletion names no folder, as nothing is left there to find.
  std::wstring what = L"Its data was kept in " + dataFolder + L".";
  if (data == DataOutcome::Deleted) {
    what = L"Its data was deleted.";
  } else if (data == DataOutcome::NotAllDeleted) {
    what = L"Its data was to be deleted, but some of it is still in " + dataFolder + L".";
  }
  return {EVENTLOG_INFORMATION_TYPE, RemovedEventId, {std::wstring(DisplayName) + L" was removed.", what}};
}

// Each entry fills only the field its type uses; RegistryValueData ignores the other. The three
// kinds are bit flags, 1, 2 and 4, stored together as 7.
std::array<RegistryValue, 2> EventSourceValues(const std::wstring& messageFile) {
  return {{
      {L"EventMessageFile", REG_EXPAND_SZ, messageFile, 0},
      {L"TypesSupported", REG_DWORD, L"", EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE},
  }};
}
