// The default mode: interactive first installation or update.
#pragma once

int RunSetup();
