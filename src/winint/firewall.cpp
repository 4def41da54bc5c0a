#include "winint/firewall.h"

#include "product/layout.h"
#include "sys/process.h"
#include "sys/system_paths.h"
#include "sys/text_join.h"

std::vector<std::wstring> FirewallCommandLines(bool add) {
  const std::wstring netsh = Quote(SystemToolPath(L"netsh.exe"));
  std::vector<std::wstring> lines;
  for (const FirewallRule& rule : FirewallRules) {
    const std::wstring name = Quote(rule.name);
    lines.push_back(Join({netsh, L" advfirewall firewall delete rule name=", name}));
    if (add) {
      lines.push_back(Join({netsh, L" advfirewall firewall add rule name=", name, L" dir=in action=allow protocol=",
                            rule.protocol, L" localport=", rule.localPorts}));
    }
  }
  return lines;
}

void ApplyFirewallRules(bool add) {
  for (const std::wstring& line : FirewallCommandLines(add)) {
    // A rule that cannot be deleted or made changes nothing for the run: the administrator's guide
    // names the ports, and the firewall may be managed elsewhere.
    static_cast<void>(RunCommand(line, L"", true));
  }
}
