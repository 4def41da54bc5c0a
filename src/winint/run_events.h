// The record each run of setup and of the uninstall leaves in the Application event log, under
// the source "Korvale Server Setup": the event's ID, its kind and its strings, made from what
// the run did. The IDs never change meaning; the message table compiled into the executable
// (res/korvale_events.mc) shows each event as its first string.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "product/failure.h"
#include "winint/registry_values.h"

inline constexpr wchar_t EventSourceName[] = L"Korvale Server Setup";
// Where the event log finds a source of the Application log, under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t EventSourceKey[] =
    L"System\\CurrentControlSet\\Services\\EventLog\\Application\\Korvale Server Setup";

// The step's name as the event log records it: "opening", "download", ...
const wchar_t* RunStepName(RunStep step);

inline constexpr DWORD InstalledEventId = 1000;  // information: installed or updated
inline constexpr DWORD FailedEventId = 1001;     // error: a run ended with an error
inline constexpr DWORD RemovedEventId = 1002;    // information: removed

struct RunEvent {
  WORD type;  // EVENTLOG_INFORMATION_TYPE, EVENTLOG_WARNING_TYPE or EVENTLOG_ERROR_TYPE
  DWORD id;
  std::vector<std::wstring> strings;

  friend bool operator==(const RunEvent&, const RunEvent&) = default;
};

// "Korvale Server <release version> was installed." (or "... was updated."), "Setup
// <ProductVersion>.", on an update "The service was stopped for <n> ms." and, when the new server
// was seen, "Its server started <m> ms after the stop request."; then the further strings more.
RunEvent InstalledEvent(const std::wstring& releaseVersion, bool update, std::optional<ULONGLONG> stoppedMs,
                        std::optional<LONGLONG> serverStartedMs = std::nullopt,
                        const std::vector<std::wstring>& more = {});

// The message exactly as shown, the step, the failure's details, and "Windows error ..." where one
// caused it.
RunEvent FailedEvent(const Failure& failure);

enum class DataOutcome { Kept, Deleted, NotAllDeleted };

// "Korvale Server was removed." and what became of its data folder.
RunEvent RemovedEvent(DataOutcome data, const std::wstring& dataFolder);

// The source's registration: the installed program as its message file, and the kinds of
// event it reports.
std::array<RegistryValue, 2> EventSourceValues(const std::wstring& messageFile);
