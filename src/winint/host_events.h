// What the service host reports to the Application event log about the server, under a source
// of its own, "Korvale Server", beside the setup's "Korvale Server Setup" and with the same
// message file: the server's ends by itself and its failed starts. The IDs never change meaning;
// each event shows as its first string (res/korvale_events.mc).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "sys/system_error.h"
#include "winint/run_events.h"

inline constexpr wchar_t HostEventSourceName[] = L"Korvale Server";
// Where the event log finds the host's source, under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t HostEventSourceKey[] =
    L"System\\CurrentControlSet\\Services\\EventLog\\Application\\Korvale Server";

inline constexpr DWORD ServerEndedEventId = 2000;  // warning: the server ended outside a stop
inline constexpr DWORD StartFailedEventId = 2001;  // error: the server could not be started

// "The server ended by itself with exit code <n> after <t> s. It will be started again in <p> s.",
// and, on a record of the hourly kind, "It ended <k> times since the last record.".
RunEvent ServerEndedEvent(std::uint32_t exitCode, std::uint32_t ranMs, std::uint32_t pauseMs,
                          std::optional<std::uint32_t> endsSinceRecord);

// "Couldn't start the server. It will be tried again in <p> s." and the Windows error's line.
RunEvent StartFailedEvent(std::uint32_t pauseMs, const SystemError& error);
