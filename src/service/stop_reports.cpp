#include "service/stop_reports.h"

bool BeginsStop(DWORD control, bool stopBegun) {
  const bool stopControl =
      control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN || control == SERVICE_CONTROL_PRESHUTDOWN;
  return stopControl && !stopBegun;
}
