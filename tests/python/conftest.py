"""Fixtures: the stand-in engine's control API, a connection on the sample model, and scenarios
that touch process-wide state run in a subprocess of their own."""
import gc
import json
import os
import subprocess
import sys
import textwrap
import weakref
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent))
from standin_control import SAMPLE_MODEL, STANDIN_DIR, Standin  # noqa: E402

import velmopy_cpp  # noqa: E402


@pytest.fixture(scope="session")
def standin():
    if not (STANDIN_DIR / "libvelmo3.so").exists():
        pytest.fail(f"no stand-in engine in {STANDIN_DIR}: build it first (./dev build)")
    return Standin()


@pytest.fixture(scope="module", autouse=True)
def live_handles_back_to_baseline(standin):
    """Every handle a test module's connections created is gone when the module ends."""
    gc.collect()
    baseline = standin.live()
    yield
    gc.collect()
    assert standin.live() == baseline


class Owner:
    """The owner object a connection records as the current owner."""


def connect(extra_handle_flag=False, owner=None, model=SAMPLE_MODEL):
    return velmopy_cpp.VelmoAPI(str(STANDIN_DIR), str(model), owner, extra_handle_flag)


class Connection:
    """Forwards to a VelmoAPI that the fixture can drop: pytest keeps a fixture's value until after
    its teardown, and the connection must be destroyed before that ends."""

    def __init__(self, api):
        self._api = api

    def __getattr__(self, name):
        return getattr(self._api, name)


def walked_connection(standin, model=SAMPLE_MODEL):
    """For fixtures of any scope: a connection that opened the model (the sample model unless
    given) and walked it, destroyed when the fixture ends."""
    standin.reset()
    connection = Connection(connect(model=model))
    connection.walk_model(0)
    gone = weakref.ref(connection._api)
    yield connection
    standin.clear_failures()  # failures injected by the test must not reach the destruction
    standin.log(enable=False)
    connection._api = None
    gc.collect()
    assert gone() is None, "the connection outlived its test"


@pytest.fixture
def api(standin):
    """A connection that opened the sample model and walked it; destroyed at the end of the test."""
    yield from walked_connection(standin)


SAMPLE_DATA = ["Rate", "Count", "Title", "Note", "Demand", "Flow", "Stock", "Label", "DailyCount", "Capital", "HubOf",
               "StartDay", "WorkStart"]
SAMPLE_SETS = ["Cities", "Products", "Hubs", "Fixed", "FixedHubs", "Numbers", "Unicode", "LongNames", "WorkDays",
               "CoreHubs"]


def model_state(api):
    """The sample model's values and sets on a connection, read without touching its catalogue (so
    that a first use is still a first use afterwards): every data identifier's dict, every set's
    element names."""
    return {**{name: api.get_values(name) for name in SAMPLE_DATA},
            **{name: api.get_exposed_identifiers(name) for name in SAMPLE_SETS}}


@pytest.fixture
def same_handles(standin):
    """Runs a call and asserts that the engine's live handles are back at their count after it."""
    def check(call, *args):
        gc.collect()
        before = standin.live()
        try:
            return call(*args)
        finally:
            gc.collect()
            assert standin.live() == before
    return check


def run_script(code, env=None, timeout=120, cwd=None):
    """Runs Python code (a str, or the Path of a script) in a fresh interpreter that finds the
    module, the stand-in and its control API (`standin_control`); returns the completed process.
    `env` adds variables to the environment, or removes those given as None."""
    full_env = dict(os.environ)
    paths = [str(Path(__file__).parent), str(Path(velmopy_cpp.__file__).parent)]
    full_env["PYTHONPATH"] = os.pathsep.join(paths + [full_env.get("PYTHONPATH", "")])
    for name, value in (env or {}).items():
        if value is None:
            full_env.pop(name, None)
        else:
            full_env[name] = value
    command = [str(code)] if isinstance(code, Path) else ["-c", textwrap.dedent(code)]
    return subprocess.run([sys.executable, *command], env=full_env, capture_output=True, text=True,
                          timeout=timeout, cwd=cwd)


@pytest.fixture
def script():
    return run_script


@pytest.fixture
def model_file(tmp_path):
    """Writes a model of the given roots (the stand-in's model format) and returns its path."""
    def write(*roots):
        path = tmp_path / "model.json"
        path.write_text(json.dumps({"roots": list(roots)}), encoding="utf-8")
        return path
    return write
