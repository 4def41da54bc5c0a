#include "sys/process_token.h"

#include <windows.h>

#include "sys/handles.h"

namespace {

std::optional<bool> IsElevated() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
    return std::nullopt;
  }
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size)) {
    return std::nullopt;
  }
  return elevation.TokenIsElevated != 0;
}

std::optional<bool> IsInAdministrators() {
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &administrators)) {
    return std::nullopt;
  }
  // No token: the call asks the thread's, or else the process's own.
  BOOL member = FALSE;
  const BOOL asked = CheckTokenMembership(nullptr, administrators, &member);
  FreeSid(administrators);
  if (!asked) {
    return std::nullopt;
  }
  return member != FALSE;
}

}  // namespace

TokenStanding ProcessTokenStanding() { return {IsElevated(), IsInAdministrators()}; }
