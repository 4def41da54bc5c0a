// The uninstall mode, started from the Windows list of installed apps or by hand.
#pragma once

int RunUninstall();
