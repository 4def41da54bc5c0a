#include "service/server_job.h"

#include "service/stop_reports.h"

UniqueHandle CreateServerJob() {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) {
    return job;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    return {};
  }
  return job;
}

std::optional<DWORD> LiveJobProcesses(HANDLE job) {
  // Only the header is asked for: the count arrives with ERROR_MORE_DATA when the list would
  // not fit, and the identifiers are not needed.
  JOBOBJECT_BASIC_PROCESS_ID_LIST list = {};
  if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &list, sizeof(list), nullptr) &&
      GetLastError() != ERROR_MORE_DATA) {
    return std::nullopt;
  }
  return list.NumberOfAssignedProcesses;
}

bool EmptyServerJob(HANDLE job, DWORD waitMs, void (*raiseCheckPoint)()) {
  // The port is tied to the job only now, at its end: it queues a message for every process
  // event, and nothing reads it while the server runs.
  const UniqueHandle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
  association.CompletionKey = job;
  association.CompletionPort = port.get();
  const bool watched = port && SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &association,
                                                       sizeof(association));
  TerminateJobObject(job, 1);
  // A job that was already empty before the port was tied to it sends no message.
  if (LiveJobProcesses(job) == DWORD{0}) {
    return true;
  }
  if (!watched) {
    return false;
  }
  // Over once the job reports itself empty, or once the port fails for another reason than the
  // slice's end; the count below decides then.
  const auto emptied = [&port, job](DWORD ms) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      DWORD message = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED data = nullptr;
      const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
      if (!GetQueuedCompletionStatus(port.get(), &message, &key, &data, left)) {
        return GetLastError() != WAIT_TIMEOUT;
      }
      if (key == reinterpret_cast<ULONG_PTR>(job) && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
        return true;
      }
    }
  };
  static_cast<void>(WaitReporting(waitMs, raiseCheckPoint != nullptr, emptied, GetTickCount64,
                                  [raiseCheckPoint] { raiseCheckPoint(); }));
  return LiveJobProcesses(job) == DWORD{0};
}
