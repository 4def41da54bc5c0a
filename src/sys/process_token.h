// What this process's own token says of its rights: whether it is elevated and whether the
// Administrators group is in force in it. An administrator's token that is not elevated carries
// the group for denying only, so both questions are asked.
#pragma once

#include <optional>

struct TokenStanding {
  std::optional<bool> elevated;          // TokenElevation; nothing when it cannot be read
  std::optional<bool> inAdministrators;  // CheckTokenMembership; nothing when it cannot be asked
};

TokenStanding ProcessTokenStanding();
