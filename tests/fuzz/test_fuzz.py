"""The parser fuzzers as the test command runs them: every harness briefly from its seed corpus,
and each harness against a copy of the sources with a fault planted in its parser, which it must
report."""
import os
import re
import shutil
import subprocess

import pytest

from tests.harness.workspace import REPO

FUZZ = REPO / "scripts" / "fuzz.sh"
HARNESSES = ("manifest", "input_rules", "settings_domain")


def fuzz(tmp_path, seconds, *harnesses, src=None):
    env = {"KORVALE_FUZZ_DIR": str(tmp_path / "fuzz")}
    if src is not None:
        env["KORVALE_FUZZ_SRC"] = str(src)
    return subprocess.run([str(FUZZ), str(seconds), *harnesses], env={**os.environ, **env},
                          capture_output=True, text=True, timeout=600)


def test_every_harness_runs_clean_from_its_seeds(tmp_path):
    result = fuzz(tmp_path, 3)
    assert result.returncode == 0, result.stdout + result.stderr
    runs = dict(re.findall(r"^fuzz: (\w+): stat::number_of_executed_units: (\d+)$", result.stdout, re.M))
    assert sorted(runs) == sorted(HARNESSES), result.stdout
    # Each one got past its seeds into mutated inputs.
    assert all(int(count) > 1000 for count in runs.values()), runs
    assert result.stdout.rstrip().endswith("fuzz: no findings")


# A fault of the kind each harness guards against, planted in a copy of the sources.
PLANTED = [
    pytest.param("manifest", "rules/manifest.cpp",
                 ' || Contains(entry.target, "\\""))', ")",
                 "name and target cannot close a quoted argument", id="manifest"),
    pytest.param("manifest", "rules/manifest_signature.cpp",
                 "if ((bits & ((1U << pending) - 1)) != 0) {", "if ((bits & (pending - pending)) != 0) {",
                 "a signature line is the canonical base64 of its 64 bytes, then the end", id="manifest-signature"),
    pytest.param("input_rules", "rules/input_rules.cpp",
                 "c != '_' && c != '-')", "c != '_' && c != '-' && c != ' ')",
                 "an accepted code is letters, digits, '_' and '-'", id="input_rules"),
    pytest.param("settings_domain", "rules/input_rules.cpp",
                 "close - open - 1", "close - open",
                 "the value holds no quote", id="settings_domain"),
]


@pytest.mark.parametrize("harness,path,original,planted,invariant", PLANTED)
def test_a_planted_fault_is_found_and_kept(tmp_path, harness, path, original, planted, invariant):
    src = tmp_path / "src"
    shutil.copytree(REPO / "src", src)
    source = src / path
    text = source.read_text()
    assert text.count(original) == 1, f"{path} no longer holds the text the fault replaces"
    source.write_text(text.replace(original, planted))

    result = fuzz(tmp_path, 120, harness, src=src)
    assert result.returncode == 1, result.stdout + result.stderr
    assert f"invariant broken: {invariant}" in result.stderr
    findings = list((tmp_path / "fuzz" / "findings" / harness).iterdir())
    assert findings and f"reproduce with: {tmp_path / 'fuzz' / 'bin' / harness} {findings[0]}" in result.stderr
    # The kept input shows the same fault again when the harness runs it alone.
    rerun = subprocess.run([str(tmp_path / "fuzz" / "bin" / harness), str(findings[0])], capture_output=True, text=True)
    assert rerun.returncode != 0 and f"invariant broken: {invariant}" in rerun.stderr
