// The default mode: first installation or update, interactive or driven by its options.
#pragma once

#include "rules/command_line.h"

int RunSetup(const CommandLineOptions& options);
