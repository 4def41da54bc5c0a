/*
 * Turns the end or failed start of the server into event-log records. The main message goes in
 * first, since the log shows an event as its first string.
 */
#include "winint/host_events.h"

#include "rules/host_record.h"

RunEvent ServerEndedEvent(std::uint32_t exitCode, std::uint32_t ranMs, std::uint32_t pauseMs,
                          std::optional<std::uint32_t> endsSinceRecord) {
  RunEvent event{EVENTLOG_WARNING_TYPE, ServerEndedEventId, {}};
  event.strings.push_back(ServerEndedText(exitCode, ranMs, pauseMs));
  // Presence decides, not value: a count of 0 still adds its string.
  if (endsSinceRecord) {
    event.strings.push_back(EndsSinceRecordText(*endsSinceRecord));
  }
  return event;
}

RunEvent StartFailedEvent(std::uint32_t pauseMs, const SystemError& error) {
  RunEvent event{EVENTLOG_ERROR_TYPE, StartFailedEventId, {}};
  event.strings.push_back(StartFailedText(pauseMs));
  if (error) {
    event.strings.push_back(SystemErrorText(error));
  }
  return event;
}
