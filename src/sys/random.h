// Unpredictable text, from the system's random number generator.
#pragma once

#include <string>

// 2 * byteCount lower-case hexadecimal characters; empty when the generator fails.
std::wstring RandomHexText(unsigned long byteCount);
