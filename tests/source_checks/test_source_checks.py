"""The program's sources against the committed .clang-format and .clang-tidy, through clang 14
as a second compiler, and for includes that point down the layers, by the same script a developer
runs (scripts/check-sources.sh), and that script's answer to a planted fault."""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
SCRIPT = REPO / "scripts" / "check-sources.sh"


def check_sources(*args, sources=None):
    env = dict(os.environ)
    if sources is not None:
        env["KORVALE_CHECK_SOURCES"] = str(sources)
    return subprocess.run([str(SCRIPT), *args], capture_output=True, text=True, env=env, timeout=900)


def test_program_sources_are_formatted_tidy_and_clean_under_clang():
    result = check_sources()
    assert result.returncode == 0, result.stdout + result.stderr


# (check, file under src/, text there, the same text with a fault, what the check reports)
PLANTED_FAULTS = [
    ("format", "sys/utf8.cpp", "  if (bytes.empty()) {", "  if (bytes.empty())   {",
     "code should be clang-formatted"),
    ("tidy", "sys/files.cpp", "bool PathExists(const std::wstring& path) {", "bool PathExists(std::wstring path) {",
     "performance-unnecessary-value-param"),
    # A name against the conventions.
    ("tidy", "sys/utf8.cpp", "  if (bytes.empty()) {", "  [[maybe_unused]] const int empty_result = 0;\n  if (bytes.empty()) {",
     "invalid case style for local constant 'empty_result'"),
    # A warning that GCC does not give.
    ("compile", "rules/input_rules.cpp", "bool IsAsciiDigit(char c) { return",
     "bool IsAsciiDigit(char c) { c = c; return", "-Wself-assign"),
    # The system layer reaching up to the product's layout.
    ("layers", "sys/process.cpp", '#include "sys/launch.h"', '#include "product/layout.h"\n#include "sys/launch.h"',
     "includes product/layout.h, which is not in a layer below sys/"),
    # The console writes through the system layer, never the other way round.
    ("layers", "sys/utf8.cpp", '#include <windows.h>', '#include <windows.h>\n\n#include "console/console.h"',
     "includes console/console.h, which is not in a layer below sys/"),
    # The rules that need no Windows reaching for it.
    ("layers", "rules/manifest.cpp", '#include "rules/manifest.h"', '#include "rules/manifest.h"\n\n#include <windows.h>',
     "includes <windows.h>; rules/ takes only the C++ standard library"),
]


@pytest.mark.parametrize("check,path,original,planted,reported", PLANTED_FAULTS,
                         ids=[fault[0] for fault in PLANTED_FAULTS])
def test_a_planted_fault_fails_the_check(tmp_path, check, path, original, planted, reported):
    sources = tmp_path / "src"
    shutil.copytree(REPO / "src", sources)
    clean = check_sources(check, path, sources=sources)
    assert clean.returncode == 0, clean.stdout + clean.stderr

    file = sources / path
    text = file.read_text()
    assert original in text
    file.write_text(text.replace(original, planted, 1))
    faulty = check_sources(check, path, sources=sources)
    output = faulty.stdout + faulty.stderr
    assert faulty.returncode == 1, output
    assert reported in output and path in output, output


# (what the README says, the same with a fault, what the check reports)
PLANTED_README_FAULTS = [
    ("`RunSetup` (`src/setup/setup.cpp`)", "`RunSetupNow` (`src/setup/setup.cpp`)",
     "`RunSetupNow` is named nowhere in the code"),
    ("`RunSetup` (`src/setup/setup.cpp`)", "`RunSetup` (`src/setup/setup_driver.cpp`)",
     "`src/setup/setup_driver.cpp` is no path of the repository"),
]


@pytest.mark.parametrize("original,planted,reported", PLANTED_README_FAULTS, ids=["name", "path"])
def test_a_readme_that_names_what_the_code_lacks_fails_the_check(tmp_path, original, planted, reported):
    assert check_sources("readme").returncode == 0
    text = (REPO / "README.md").read_text()
    assert original in text
    readme = tmp_path / "README.md"
    readme.write_text(text.replace(original, planted, 1))
    faulty = check_sources("readme", str(readme))
    output = faulty.stdout + faulty.stderr
    assert faulty.returncode == 1, output
    assert reported in output, output
