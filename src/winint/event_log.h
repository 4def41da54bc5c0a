// The program's source in the Application event log: registered at installation with the
// installed program as its message file, removed at uninstall, and the one call that reports a
// run's event. Reporting never changes a run: a log that cannot be written is passed over.
#pragma once

#include <string>

#include "winint/run_events.h"

// Writes the source's registration; an outcome that cannot be written shows only as events
// without their message text.
void RegisterEventSource(const std::wstring& messageFile);

// Deletes the registration; a missing one is passed over.
void RemoveEventSource();

// Reports the event under the source; every failure is passed over.
void ReportRunEvent(const RunEvent& event);
