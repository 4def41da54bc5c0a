#include "winint/event_log.h"

#include <vector>

#include "sys/handles.h"

void RegisterEventSource(const std::wstring& messageFile) {
  WriteKeyValues(EventSourceKey, EventSourceValues(messageFile));
}

void RemoveEventSource() { static_cast<void>(RegDeleteTreeW(HKEY_LOCAL_MACHINE, EventSourceKey)); }

void ReportRunEvent(const RunEvent& event) {
  // Works whether or not the source is registered: an event without its message file still
  // carries all its strings.
  const UniqueEventSource source(RegisterEventSourceW(nullptr, EventSourceName));
  if (!source) {
    return;
  }
  std::vector<LPCWSTR> strings;
  strings.reserve(event.strings.size());
  for (const std::wstring& text : event.strings) {
    strings.push_back(text.c_str());
  }
  static_cast<void>(ReportEventW(source.get(), event.type, 0, event.id, nullptr, static_cast<WORD>(strings.size()), 0,
                                 strings.data(), nullptr));
}
