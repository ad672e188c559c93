"""Where the module under test and the programs it is compared with live:
ctest passes them in the environment (tests/python/CMakeLists.txt)."""
import os
import sys

import pytest

sys.path.insert(0, os.environ["ARENA_PYTHON_MODULE_DIR"])


@pytest.fixture(scope="session")
def sim():
    return os.environ["ARENA_SIM"]


@pytest.fixture(scope="session")
def final_states():
    return os.environ["ARENA_FINAL_STATES"]
