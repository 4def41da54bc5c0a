// The proof that the new server runs, on this machine: the service's host as the service manager
// gives it, the server found in a snapshot of the processes, both held open and waited on.
#pragma once

#include <string>

#include "winint/server_proof.h"

// Watches the KorvaleServer service, which the start has just seen running, whose server runs
// serverImage (the installed bin\node.exe).
ProofOutcome WatchNewServer(const std::wstring& serverImage);
