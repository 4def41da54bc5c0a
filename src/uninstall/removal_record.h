// The removal's last word in the event log: its record goes under the setup's source, which the
// removal then deletes. The record comes first, while the source still names the installed
// program as its message file, so that the event shows its text; written after, it would stand
// under a source that no longer exists.
#pragma once

#include <string>

#include "winint/run_events.h"

// The calls of the removal's record. The context is the caller's: SystemRemovalRecordCalls needs
// none (null); a test's fake passes itself and outlives the calls.
struct RemovalRecordCalls {
  void* context;
  void (*report)(void* context, const RunEvent& event);  // under the setup's source
  void (*removeSource)(void* context);                   // both sources' registrations
};

// The event log's own calls.
RemovalRecordCalls SystemRemovalRecordCalls();

// Reports the removal (what became of the data folder at dataFolder), then deletes the sources.
void RecordRemoval(DataOutcome data, const std::wstring& dataFolder, const RemovalRecordCalls& calls);
