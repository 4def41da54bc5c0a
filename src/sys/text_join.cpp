#include "sys/text_join.h"

namespace {

template <typename Text, typename Part>
Text JoinParts(std::initializer_list<Part> parts) {
  size_t length = 0;
  for (const Part part : parts) length += part.size();
  Text joined;
  joined.reserve(length);
  for (const Part part : parts) joined.append(part.data(), part.size());
  return joined;
}

}  // namespace

std::wstring Join(std::initializer_list<std::wstring_view> parts) {
  return JoinParts<std::wstring>(parts);
}

std::string JoinBytes(std::initializer_list<std::string_view> parts) {
  return JoinParts<std::string>(parts);
}
