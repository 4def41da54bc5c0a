#include "sys/text_join.h"

std::wstring Join(std::initializer_list<std::wstring_view> parts) {
  size_t length = 0;
  for (const std::wstring_view part : parts) length += part.size();
  std::wstring joined;
  joined.reserve(length);
  for (const std::wstring_view part : parts) joined.append(part.data(), part.size());
  return joined;
}
