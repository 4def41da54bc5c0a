#include "sys/process_token.h"

#include <windows.h>

#include <cstddef>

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

// A SID of two sub-authorities, the second right after the first as in any SID.
struct TwoPartSid {
  SID sid;
  DWORD second;
};
static_assert(offsetof(TwoPartSid, second) == offsetof(SID, SubAuthority) + sizeof(DWORD));

std::optional<bool> IsInAdministrators() {
  // BUILTIN\Administrators (S-1-5-32-544), laid out in place, so that no SID is allocated and freed.
  TwoPartSid administrators = {{SID_REVISION, 2, SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID}},
                               DOMAIN_ALIAS_RID_ADMINS};
  // No token: the call asks the thread's, or else the process's own.
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, &administrators.sid, &member)) {
    return std::nullopt;
  }
  return member != FALSE;
}

}  // namespace

TokenStanding ProcessTokenStanding() { return {IsElevated(), IsInAdministrators()}; }
