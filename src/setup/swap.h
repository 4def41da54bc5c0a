// The version swap: the assembled program folder replaces the installed one.
#pragma once

#include <string>

// Copies this program in as the service program, stops the service, moves the old folder
// aside, moves newDir into installDir and prepares dataDir. Ends the run through Fail when the
// installed program cannot be replaced.
void SwapVersion(const std::wstring& installDir, const std::wstring& newDir, const std::wstring& dataDir);
