// The service mode: supervises the chat server under the service control manager.
#pragma once

#include <windows.h>

void WINAPI ServiceMain(DWORD argc, LPWSTR* argv);
