from tests.harness.fixtures import *  # noqa: F401,F403  (the test bench's fixtures)

pytest_plugins = ["tests.harness.reruns"]
