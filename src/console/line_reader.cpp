#include "console/line_reader.h"

#include <utility>

namespace {

constexpr DWORD ReadSize = 512;

}  // namespace

bool TakeLine(std::string& pending, std::string& line) {
  const size_t end = pending.find('\n');
  if (end == std::string::npos) {
    return false;
  }
  line.assign(pending, 0, end);
  pending.erase(0, end + 1);
  return true;
}

std::string ReadLine(LineReader& reader, HANDLE input) {
  std::string line;
  while (!TakeLine(reader.pending, line)) {
    if (reader.ended || input == nullptr || input == INVALID_HANDLE_VALUE) {
      reader.ended = true;
      line = std::move(reader.pending);
      reader.pending.clear();
      return line;
    }
    // A console hands over at most one typed line per read, a pipe what has been written so
    // far, a file as much as fits. End of input is zero bytes from a file or a console and
    // ERROR_BROKEN_PIPE from a pipe whose writer has gone; any failure counts as the end.
    // Read straight into the room after what is pending, which keeps what arrived.
    const size_t had = reader.pending.size();
    reader.pending.resize(had + ReadSize);
    DWORD got = 0;
    if (!ReadFile(input, reader.pending.data() + had, ReadSize, &got, nullptr)) {
      got = 0;
    }
    reader.pending.resize(had + got);
    if (got == 0) {
      reader.ended = true;
    }
  }
  return line;
}
