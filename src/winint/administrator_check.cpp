#include "winint/administrator_check.h"

bool RunsAsAdministrator(const TokenStanding& token) {
  return token.elevated.value_or(false) && token.inAdministrators.value_or(false);
}
