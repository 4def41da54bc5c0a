"""The deployment recipes of docs/operating.md as their tools read them: the Ansible playbook
passes Ansible's own syntax check, with the modules it names, and the guide shows it as it is."""
import os
import subprocess

from tests.harness.workspace import REPO

PLAYBOOK = REPO / "docs" / "recipes" / "korvale-servers.yml"


def test_the_ansible_recipe_passes_the_syntax_check_and_the_guide_shows_it_whole(tmp_path):
    # Ansible keeps its own files under the home folder: the test's, not the user's.
    result = subprocess.run(["ansible-playbook", "--syntax-check", "-i", "localhost,", str(PLAYBOOK)],
                            capture_output=True, text=True, env={**os.environ, "HOME": str(tmp_path)})
    assert result.returncode == 0, result.stdout + result.stderr
    guide = (REPO / "docs" / "operating.md").read_text()
    assert f"```yaml\n{PLAYBOOK.read_text()}```\n" in guide
