// The program's three inbound firewall rules, kept by the system's netsh: removed by name and,
// on request, created again.
#pragma once

#include <string>
#include <vector>

struct FirewallRule {
  const wchar_t* name;        // the rule's display name, also the key it is deleted by
  const wchar_t* protocol;    // netsh protocol keyword
  const wchar_t* localPorts;  // netsh local-port list: ports and ranges, comma-separated
};

inline constexpr FirewallRule FirewallRules[] = {
    {L"Korvale Server (web)", L"TCP", L"80,443"},
    {L"Korvale Server (voice TCP)", L"TCP", L"7881"},
    {L"Korvale Server (voice UDP)", L"UDP", L"50000-60000"},
};

// The netsh command lines, in the order they run: per rule its delete, then (when add) its add.
std::vector<std::wstring> FirewallCommandLines(bool add);

// Runs every command line of FirewallCommandLines hidden, one after another; outcomes are
// ignored, so a missing rule or a failing netsh changes nothing for the caller.
void ApplyFirewallRules(bool add);
