// The program's sources in the Application event log: the setup's, "Korvale Server Setup", for
// the record of each run, and the service host's, "Korvale Server" (host_events.h). Both are
// registered at installation with the installed program as their message file and removed at
// uninstall. Reporting never changes a run: a log that cannot be written is passed over.
#pragma once

#include <string>

#include "winint/run_events.h"

// Writes both sources' registrations; an outcome that cannot be written shows only as events
// without their message text.
void RegisterEventSource(const std::wstring& messageFile);

// Deletes both registrations; a missing one is passed over.
void RemoveEventSource();

// Reports the event under the setup's source; every failure is passed over.
void ReportRunEvent(const RunEvent& event);

// Reports the event under the service host's source; every failure is passed over.
void ReportHostEvent(const RunEvent& event);
