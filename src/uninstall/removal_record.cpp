#include "uninstall/removal_record.h"

#include "winint/event_log.h"

RemovalRecordCalls SystemRemovalRecordCalls() {
  return {nullptr, [](void*, const RunEvent& event) { ReportRunEvent(event); }, [](void*) { RemoveEventSource(); }};
}

void RecordRemoval(DataOutcome data, const std::wstring& dataFolder, const RemovalRecordCalls& calls) {
  calls.report(calls.context, RemovedEvent(data, dataFolder));
  calls.removeSource(calls.context);
}
