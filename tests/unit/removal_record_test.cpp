/*
 * Runs RecordRemoval against a fake that notes each call, once for each of three data outcomes,
 * and checks both the order of the calls and the event handed over.
 */
#include "uninstall/removal_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the calls in the order they came, with the event each report gave.
class FakeEventLog {
 public:
  std::vector<std::string> calls;
  std::vector<RunEvent> reported;

  // The lambdas capture nothing and reach the log through the context pointer, so this object must
  // outlive the calls it returns.
  RemovalRecordCalls Calls() {
    return {this,
            [](void* context, const RunEvent& event) {
              auto* log = static_cast<FakeEventLog*>(context);
              log->calls.emplace_back("report");
              log->reported.push_back(event);
            },
            [](void* context) { static_cast<FakeEventLog*>(context)->calls.emplace_back("remove source"); }};
  }
};

}  // namespace

TEST(RecordRemoval, ReportsUnderTheSourceBeforeRemovingIt) {
  const std::wstring dataFolder = L"C:\\ProgramData\\Korvale Server";
  for (const DataOutcome data : {DataOutcome::Kept, DataOutcome::Deleted, DataOutcome::NotAllDeleted}) {
    SCOPED_TRACE(static_cast<int>(data));
    FakeEventLog log;
    RecordRemoval(data, dataFolder, log.Calls());
    // The whole list is compared, so a second report or a missing removal fails too.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"report", "remove source"}));
    EXPECT_EQ(log.reported, std::vector<RunEvent>{RemovedEvent(data, dataFolder)});
  }
}
