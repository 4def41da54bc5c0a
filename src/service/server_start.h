// One start of the server: created suspended, put into its job, and only then let run, with a
// private input pipe whose closing asks it to stop. A start whose job or pipe cannot be made is
// a failed start: a server outside its job could not be stopped with its children, and one
// without the pipe could not be asked to stop at all.
#pragma once

#include <windows.h>

#include <string>

#include "sys/handles.h"
#include "sys/launch.h"
#include "sys/system_error.h"

// The system calls a start depends on that can fail without the start being impossible, kept
// apart so that tests can make each of them fail. The context is the caller's:
// SystemServerStartCalls needs none (null); a test's fake passes itself and outlives the start.
struct ServerStartCalls {
  void* context;
  UniqueHandle (*createJob)(void* context);
  // The read end inheritable, the write end not.
  bool (*createInputPipe)(void* context, UniqueHandle& readEnd, UniqueHandle& writeEnd);
};

ServerStartCalls SystemServerStartCalls();

// What a start leaves to the host: all three handles set, or all empty after a failed start,
// which carries why. startTick is taken just before the process is created, and stays 0 when
// the start failed before that.
struct StartedServer {
  UniqueHandle job;
  UniqueHandle inputWrite;
  UniqueHandle process;
  SystemError error;
  DWORD startTick = 0;
};

// Starts the server of launch (its command line, folder, environment, output and error) in a new
// job, with the new pipe's read end as its input. The start fills in launch's job and input,
// handles that are its own and closed once it returns. A server that cannot be put into its job
// is terminated before it has run.
StartedServer StartServerInJob(LaunchOptions& launch, const ServerStartCalls& calls);
