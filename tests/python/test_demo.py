"""The demo that `./dev demo` runs keeps working."""
import shutil

import pytest

from conftest import STANDIN_DIR
from standin_control import ROOT


def test_demo_runs_on_the_standin(script):
    done = script(ROOT / "examples" / "demo.py", env={"VELMOPY_ENGINE_DIR": str(STANDIN_DIR)})
    assert done.returncode == 0, done.stderr
    assert "Demand[Berlin] = 20.0, Demand[Paris] = 0.0 (no value there)" in done.stdout
    assert "after add_value: Demand[Paris] = 30.0" in done.stdout
    assert "Title = 'abc', Count = 2" in done.stdout
    assert "Cities after writing Flow: ['Amsterdam', 'Berlin', 'Paris', 'Rome']" in done.stdout
    assert "with extendType 'error': Element 'Oslo' not found in set Cities" in done.stdout
    assert ("Flow read back as a table: {'c': ['Amsterdam', 'Paris', 'Rome'], 'p': ['p1', 'p2', 'p3'], "
            "'Flow': [1.0, 2.0, 3.0]}") in done.stdout
    assert "Label as a dict: {'Amsterdam': 'canal', 'Berlin': 'Spree-Ufer ü'}" in done.stdout
    assert "Stock written from a dict, read back: {('Berlin', 'p2'): 8.0, ('Paris', 'p3'): 2.0}" in done.stdout
    assert "Solve(x=1.5, y=2, z='abc') returned 7" in done.stdout
    assert "Failing raised VelmoException (code 301)" in done.stdout
    assert done.stdout.endswith("current owner after closing: None\n")
    assert done.stderr == ""


def demo_copy(root, standin=None):
    """The demo in a repository tree of its own under `root`; with `standin`, that tree's
    build/dev/standin is a link to it."""
    (root / "examples").mkdir()
    shutil.copy(ROOT / "examples" / "demo.py", root / "examples" / "demo.py")
    (root / "examples" / "models").symlink_to(ROOT / "examples" / "models")
    if standin:
        (root / "build" / "dev").mkdir(parents=True)
        (root / "build" / "dev" / "standin").symlink_to(standin)
    return root / "examples" / "demo.py"


@pytest.mark.parametrize("variable", [None, ""])
def test_demo_without_an_engine_folder_runs_on_the_standin_of_its_repository(script, tmp_path, variable):
    demo = demo_copy(tmp_path, standin=STANDIN_DIR)
    done = script(demo, env={"VELMOPY_ENGINE_DIR": variable})
    assert done.returncode == 0, done.stderr
    assert f"with the engine in {tmp_path / 'build' / 'dev' / 'standin'}\n" in done.stdout
    assert done.stdout.endswith("current owner after closing: None\n")
    assert done.stderr == ""


def test_demo_without_an_engine_folder_or_a_standin_says_so_in_one_line(script, tmp_path):
    demo = demo_copy(tmp_path)
    done = script(demo, env={"VELMOPY_ENGINE_DIR": None}, cwd=ROOT)  # a stand-in where it runs does not count
    assert done.returncode == 1
    assert done.stdout == ""
    assert done.stderr == (f"demo.py: VELMOPY_ENGINE_DIR is not set and no stand-in engine is built in "
                           f"{tmp_path / 'build' / 'dev' / 'standin'}: build it with ./dev build, or set "
                           "VELMOPY_ENGINE_DIR to the folder of an engine library\n")
