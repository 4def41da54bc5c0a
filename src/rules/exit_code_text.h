// How the records write a process's exit code: in decimal, or, from 0x80000000 on, where Windows
// puts its status and error codes (0xC0000005 for an access violation), as 0x followed by eight
// upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>

std::wstring ExitCodeText(std::uint32_t exitCode);
