// The job object that holds the server and everything it starts: created so that closing it
// ends them all, and emptied with a bounded wait, so that the host reports the service stopped
// only once nothing of the server runs any more and its program folder is free.
#pragma once

#include <windows.h>

#include <optional>

#include "sys/handles.h"

// A job whose last handle ends every process in it. Empty when it cannot be created or given
// that limit: a server in a job without it would outlive the host.
UniqueHandle CreateServerJob();

// How many processes in the job have not ended yet; nothing when the job cannot be asked.
std::optional<DWORD> LiveJobProcesses(HANDLE job);

// Terminates every process in the job and waits up to waitMs until none is left. True once the
// job was seen empty. With raiseCheckPoint (during a stop) the wait raises the stop's checkpoint
// about once a second (stop_reports.h); without, it is one wait.
bool EmptyServerJob(HANDLE job, DWORD waitMs, void (*raiseCheckPoint)());
