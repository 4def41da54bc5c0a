#include "sys/interruption_window.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "sys/handles.h"

TEST(ControlEventAction, SwallowsTheKeysAndHoldsAClosingOnlyInsideTheWindow) {
  const struct {
    DWORD event;
    bool open;
    ControlAction action;
  } cases[] = {
      {CTRL_C_EVENT, false, ControlAction::PassOn},
      {CTRL_BREAK_EVENT, false, ControlAction::PassOn},
      {CTRL_CLOSE_EVENT, false, ControlAction::PassOn},
      {CTRL_SHUTDOWN_EVENT, false, ControlAction::PassOn},
      {CTRL_C_EVENT, true, ControlAction::Swallow},
      {CTRL_BREAK_EVENT, true, ControlAction::Swallow},
      {CTRL_CLOSE_EVENT, true, ControlAction::HoldThenPassOn},
      {CTRL_LOGOFF_EVENT, true, ControlAction::HoldThenPassOn},
      {CTRL_SHUTDOWN_EVENT, true, ControlAction::HoldThenPassOn},
      {42, true, ControlAction::PassOn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "event " << c.event << (c.open ? " inside" : " outside"));
    EXPECT_EQ(ControlEventAction(c.event, c.open), c.action);
  }
}

namespace {

struct HandlerRun {
  DWORD event;
  BOOL answer = TRUE;
  ULONGLONG tookMs = 0;
};

DWORD WINAPI CallHandler(void* context) {
  auto* run = static_cast<HandlerRun*>(context);
  const ULONGLONG start = GetTickCount64();
  run->answer = InterruptionWindowHandler(run->event);
  run->tookMs = GetTickCount64() - start;
  return 0;
}

// Calls the handler on a thread of its own, as the system does; closes the window after
// closeAfterMs unless that is INFINITE, and waits for the handler to return.
HandlerRun CallOnItsOwnThread(DWORD event, DWORD closeAfterMs) {
  HandlerRun run{event};
  const UniqueHandle thread(CreateThread(nullptr, 0, CallHandler, &run, 0, nullptr));
  EXPECT_TRUE(thread);
  if (closeAfterMs != INFINITE) {
    Sleep(closeAfterMs);
    CloseInterruptionWindow();
  }
  WaitForSingleObject(thread.get(), INFINITE);
  return run;
}

}  // namespace

TEST(InterruptionWindowHandler, AControlEventInAndOutsideTheWindow) {
  // Outside: every event goes on to the default handler at once.
  for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    const HandlerRun run = CallOnItsOwnThread(event, INFINITE);
    EXPECT_FALSE(run.answer) << event;
    EXPECT_LT(run.tookMs, 1000u) << event;
  }

  ASSERT_TRUE(OpenInterruptionWindow().ok);
  EXPECT_TRUE(InterruptionWindowHandler(CTRL_C_EVENT));
  EXPECT_TRUE(InterruptionWindowHandler(CTRL_BREAK_EVENT));
  // A closing waits until the window ends, then lets the process end.
  const HandlerRun closed = CallOnItsOwnThread(CTRL_CLOSE_EVENT, 300);
  EXPECT_FALSE(closed.answer);
  EXPECT_GE(closed.tookMs, 250u);
  EXPECT_LT(closed.tookMs, 3000u);
  EXPECT_FALSE(InterruptionWindowHandler(CTRL_C_EVENT));

  // A window that does not end in time holds a closing for 4 s, well inside the 5 s that the
  // system gives a handler before it ends the process anyway.
  EXPECT_EQ(CloseHoldLimitMs, 4000u);
  ASSERT_TRUE(OpenInterruptionWindow().ok);
  const HandlerRun held = CallOnItsOwnThread(CTRL_CLOSE_EVENT, INFINITE);
  EXPECT_FALSE(held.answer);
  EXPECT_GE(held.tookMs, 3900u);
  EXPECT_LT(held.tookMs, 4900u);
  CloseInterruptionWindow();
  EXPECT_FALSE(InterruptionWindowHandler(CTRL_BREAK_EVENT));
}
