// What the service host writes to the event log about the server, and how often: a record for
// each end of the server while it ends now and then, and once it keeps ending quickly, one an
// hour that counts the ends in between, so that a crash loop shows without filling the log.
// Plain text and arithmetic over milliseconds, like the other rules here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// From this many quick ends (or failed starts) in a row on, the host writes one record an hour.
inline constexpr int HourlyRecordsFrom = 6;
inline constexpr std::uint64_t RecordIntervalMs = 3600000;

// "The server ended by itself with exit code <n> after <t> s. It will be started again in <p> s."
// with t and p in whole seconds.
std::wstring ServerEndedText(std::uint32_t exitCode, std::uint32_t ranMs, std::uint32_t pauseMs);

// "Couldn't start the server. It will be tried again in <p> s."
std::wstring StartFailedText(std::uint32_t pauseMs);

// "It ended <k> times since the last record."
std::wstring EndsSinceRecordText(std::uint32_t ends);

// The records of one kind written so far.
struct RecordRate {
  std::optional<std::uint64_t> lastRecordMs;  // when the last record was written
  std::uint32_t heldBack = 0;                 // ends since then that got no record
};

struct RecordDecision {
  bool write = false;
  // With a record of the hourly kind: the ends since the last record, this one included.
  std::optional<std::uint32_t> endsSinceRecord;
};

// For an end (or failed start) at nowMs that makes inARow quick ends (or failed starts) in a row:
// a record while inARow is below HourlyRecordsFrom, from then on only when an hour has passed
// since the last record. Updates rate.
RecordDecision DecideRecord(int inARow, std::uint64_t nowMs, RecordRate& rate);
