"""The demo that `./dev demo` runs keeps working."""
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
