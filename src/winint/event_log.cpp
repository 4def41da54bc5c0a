#include "winint/event_log.h"

#include <memory>

#include "sys/handles.h"
#include "winint/host_events.h"

namespace {

void ReportUnder(const wchar_t* sourceName, const RunEvent& event) {
  // Works whether or not the source is registered: an event without its message file still
  // carries all its strings.
  const UniqueEventSource source(RegisterEventSourceW(nullptr, sourceName));
  if (!source) {
    return;
  }
  const size_t count = event.strings.size();
  const std::unique_ptr<LPCWSTR[]> strings(new LPCWSTR[count]);
  for (size_t i = 0; i < count; ++i) {
    strings[i] = event.strings[i].c_str();
  }
  static_cast<void>(ReportEventW(source.get(), event.type, 0, event.id, nullptr, static_cast<WORD>(count), 0,
                                 strings.get(), nullptr));
}

}  // namespace

void RegisterEventSource(const std::wstring& messageFile) {
  // Both sources read their texts from the one message table of the installed program.
  const auto values = EventSourceValues(messageFile);
  WriteKeyValues(EventSourceKey, values);
  WriteKeyValues(HostEventSourceKey, values);
}

void RemoveEventSource() {
  static_cast<void>(RegDeleteTreeW(HKEY_LOCAL_MACHINE, EventSourceKey));
  static_cast<void>(RegDeleteTreeW(HKEY_LOCAL_MACHINE, HostEventSourceKey));
}

void ReportRunEvent(const RunEvent& event) { ReportUnder(EventSourceName, event); }

void ReportHostEvent(const RunEvent& event) { ReportUnder(HostEventSourceName, event); }
