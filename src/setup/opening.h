// The start of a setup run: banner, Windows check, and the dialogue of a first installation or
// of an update.
#pragma once

#include <string>

struct SetupInputs {
  bool Update = false;        // the data folder holds the settings of an installed server
  std::string SetupCode;      // empty when an update runs without a new code
  std::string ServerAddress;  // empty exactly when SetupCode is
};

// Ends the run through Fail on every bad answer.
SetupInputs RunOpening();
