"""Scenarios that touch process-wide state, each in a fresh interpreter: the current owner, the
lines written at destruction, attached connections, exit with a live connection, import refusal."""
import glob
import os
import re
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import velmopy_cpp
from conftest import STANDIN_DIR
from standin_control import BUILD, ROOT, SAMPLE_MODEL

PRELUDE = """
import gc, sys, weakref
import velmopy_cpp
from velmopy_cpp import VelmoAPI, VelmoException, VelmoPyException
from standin_control import SAMPLE_MODEL, STANDIN_DIR, Standin

standin = Standin()
current = VelmoAPI.get_current_velmo_api

class Owner:
    pass

def connect(owner=None, model=str(SAMPLE_MODEL), folder=str(STANDIN_DIR)):
    return VelmoAPI(folder, model, owner, False)
"""


def with_prelude(code):
    return PRELUDE + textwrap.dedent(code)


def run(script, code, env=None):
    done = script(with_prelude(code), env=env)
    assert done.returncode == 0, done.stderr
    return done


def test_current_owner_follows_constructions_and_destructions(script):
    run(script, """
    assert current() is None
    a_owner, b_owner = Owner(), Owner()
    a = connect(a_owner)
    assert current() is a_owner
    b = connect(b_owner)
    assert current() is b_owner
    del a
    gc.collect()
    assert current() is None  # any destruction clears it, although b is alive
    b_gone = weakref.ref(b_owner)
    del b, b_owner
    gc.collect()
    assert b_gone() is None   # the reference was released
    """)


def test_import_loads_no_engine(script):
    done = script("""
    import velmopy_cpp
    assert velmopy_cpp.VelmoAPI.get_current_velmo_api() is None
    maps = open("/proc/self/maps").read()
    assert "libvelmo" not in maps and "libSignalHub" not in maps
    """)
    assert done.returncode == 0, done.stderr


def test_failed_constructions_keep_the_current_owner(script):
    run(script, """
    try:
        VelmoAPI("/nonexistent/folder", str(SAMPLE_MODEL), Owner(), False)
    except RuntimeError as e:
        assert str(e).startswith("[VelmoAPI] No engine found: libvelmo3.so is neither"), e
    else:
        raise AssertionError("constructed without an engine")
    assert current() is None
    try:
        VelmoAPI(b"/nonexistent/\\xff", "", None, False)  # a folder given as bytes that are not UTF-8
    except RuntimeError as e:
        assert str(e).endswith("nor in '/nonexistent/\\\\xFF'"), e
    else:
        raise AssertionError("constructed without an engine")

    owner = Owner()
    kept = connect(owner)
    for attempt in [lambda: connect(Owner(), model="/nonexistent/model.json"),
                    lambda: VelmoAPI("/nonexistent/folder", "", Owner(), False)]:
        try:
            attempt()
        except (VelmoException, RuntimeError):
            pass
        else:
            raise AssertionError("constructed")
        assert current() is owner

    # A NUL would cut the folder or the project command: refused before anything is loaded.
    standin.log()
    for folder, model, what in [(str(STANDIN_DIR) + "\\0/x", str(SAMPLE_MODEL), "engine folder"),
                                (bytes(STANDIN_DIR) + b"\\0", str(SAMPLE_MODEL), "engine folder"),
                                (str(STANDIN_DIR), str(SAMPLE_MODEL) + "\\0.bak", "project command")]:
        try:
            VelmoAPI(folder, model, Owner(), False)
        except VelmoPyException as e:
            assert str(e).startswith(f"[VelmoAPI] The {what} '"), e
            assert str(e).endswith("holds a NUL character at position %d; the engine would take only the text "
                                   "before it" % len(str(STANDIN_DIR) if what == "engine folder" else str(SAMPLE_MODEL))), e
        else:
            raise AssertionError("constructed")
        assert current() is owner
    assert standin.calls() == []
    """)


# Where the engine is looked for: the loader's search path, then the folder. A 3.13 engine
# (libvelmo.so, here the stand-in under that name, in `old`) found first is named with its place.
NO_ENGINE = "[VelmoAPI] No engine found: "
ONLY_OLD = NO_ENGINE + "only a 3.13 engine, libvelmo.so, was found "


@pytest.mark.parametrize("search_path, folder, message", [
    (None, "{empty}", NO_ENGINE + "libvelmo3.so is neither on the loader's search path nor in '{empty}'"),
    (None, "{old}", ONLY_OLD + "in '{old}'; only libvelmo3.so will do"),
    ("{old}", "{empty}", ONLY_OLD + "on the loader's search path, at '{old}/libvelmo.so'; only libvelmo3.so will do"),
    ("{old}", "{old}", ONLY_OLD + "on the loader's search path, at '{old}/libvelmo.so'; only libvelmo3.so will do"),
    ("{old}", "{standin}", NO_ENGINE + "a 3.13 engine, libvelmo.so, was found first, on the loader's search path, at "
                           "'{old}/libvelmo.so', and the folder '{standin}' is then not searched; only libvelmo3.so will do"),
], ids=["nothing", "in the folder", "on the search path", "on the search path and in the folder",
        "on the search path before libvelmo3.so in the folder"])
def test_no_engine_says_what_was_found_where(script, tmp_path, search_path, folder, message):
    places = {"empty": tmp_path / "empty", "old": tmp_path / "old", "standin": STANDIN_DIR}
    for made in ("empty", "old"):
        places[made].mkdir()
    shutil.copy(STANDIN_DIR / "libvelmo3.so", places["old"] / "libvelmo.so")
    done = script(f"""
        import velmopy_cpp
        try:
            velmopy_cpp.VelmoAPI({folder.format(**places)!r}, "", None, False)
        except RuntimeError as e:
            print(e)
        """, env={"LD_LIBRARY_PATH": search_path and search_path.format(**places)})
    assert done.returncode == 0, done.stderr
    assert done.stdout == message.format(**places) + "\n"


# The loader reads an empty run-path entry as the working directory: the search by bare name would
# take an engine there before the folder given.
@pytest.mark.parametrize("name", ["libvelmo3.so", "libvelmo.so"])
def test_no_engine_is_taken_from_the_working_directory(script, tmp_path, name):
    shutil.copy(STANDIN_DIR / "libvelmo3.so", tmp_path / name)
    done = script(f"""
        import velmopy_cpp
        api = velmopy_cpp.VelmoAPI({str(STANDIN_DIR)!r}, {str(SAMPLE_MODEL)!r}, None, False)
        print(*sorted({{line.split()[-1] for line in open("/proc/self/maps") if "/libvelmo" in line}}))
        """, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"{os.path.realpath(STANDIN_DIR / 'libvelmo3.so')}\n"


def elf_binaries(folder):
    """The executables and shared libraries under `folder`."""
    for path in folder.rglob("*"):
        if path.is_file() and not path.is_symlink():
            with open(path, "rb") as file:
                head = file.read(18)
            if head[:4] == b"\x7fELF" and int.from_bytes(head[16:18], "little") in (2, 3):  # ET_EXEC, ET_DYN
                yield path


def test_no_built_binary_searches_the_working_directory():
    builds = {BUILD.resolve(), *(wheel.resolve() for wheel in [ROOT / "build" / "wheel"] if wheel.is_dir())}
    binaries = [binary for build in sorted(builds) for binary in elf_binaries(build)]
    assert any(binary.name.startswith("velmopy_cpp.") for binary in binaries)
    empty = []
    for binary in binaries:
        dynamic = subprocess.run(["readelf", "-d", str(binary)], capture_output=True, text=True, check=True).stdout
        for paths in re.findall(r"Library (?:rpath|runpath): \[(.*)\]", dynamic):
            if "" in paths.split(":"):
                empty.append(f"{binary}: {paths}")
    assert empty == []


def test_attached_connection_neither_opens_nor_closes(script):
    # An attached connection finds its engine on the loader's search path.
    done = run(script, """
    standin.load_model_file()
    standin.log()
    attached = VelmoAPI("", "not used", None, False)
    attached.walk_model(0)
    attached.get_identifier_info("Rate", True)
    attached.get_identifier_info("Solve", True)
    assert standin.live() == (1, 0, 1)
    del attached
    gc.collect()
    functions = {call.function for call in standin.calls()}
    assert not functions & {"VelmoProjectOpenW", "VelmoProjectClose"}, functions
    assert standin.live() == (0, 0, 0)  # the destructor deleted its handles

    standin.log()
    opened = connect()
    del opened
    gc.collect()
    assert [call.function for call in standin.calls()] == ["VelmoProjectOpenW", "VelmoProjectClose"]
    assert standin.calls()[0].handle == standin.calls()[1].handle != 0
    """, env={"LD_LIBRARY_PATH": str(STANDIN_DIR)})
    assert done.stderr == ""


@pytest.mark.parametrize("steps, stderr", [
    ("""
    api.get_identifier_info("Rate", True)
    api.get_identifier_info("Solve", True)
    api.get_exposed_identifiers("Cities")
    api.run_procedure("SetRate", r=1.0)
    """, ""),
    ("""
    api.create_identifier("Title")
    api.create_procedure("TwoArgs")
    api.create_procedure("TwoArgs")
    """, "Warning: 1 data handles were not deleted\nWarning: 2 procedure handles were not deleted\n"),
    ("""
    api.get_identifier_info("Rate", True)
    standin.inject_failure("VelmoIdentifierHandleDelete", code=444, text="busy")
    """, "Error deleting handle: Error code: 444, message: busy\nWarning: 1 data handles were not deleted\n"),
    ("""
    api.get_identifier_info("Solve", True)
    standin.inject_failure("VelmoProcedureHandleDelete", code=445, text="running")
    """, "Error deleting procedure handle: Error code: 445, message: running\n"
         "Warning: 1 procedure handles were not deleted\n"),
    ("""
    standin.inject_failure("VelmoProjectClose")
    """, "Could not close velmo project properly\n"),
])
def test_lines_written_at_destruction(script, steps, stderr):
    done = run(script, """
    owner = Owner()
    api = connect(owner)
    api.walk_model(0)
    """ + steps + """
    del api
    gc.collect()
    assert current() is None
    print("destroyed", file=sys.stderr)
    """)
    assert done.stderr == stderr + "destroyed\n"


@pytest.mark.parametrize("step, release, ending, returncode, stderr", [
    ("pass", "del owner, api", "pass", 0, ""),
    ("api.create_identifier('Title')", "del owner, api", "pass", 0, "Warning: 1 data handles were not deleted\n"),
    ("api.create_identifier('Title')", "pass", "pass", 0, "Warning: 1 data handles were not deleted\n"),
    ("pass", "pass", "raise SystemExit(3)", 3, ""),
])
def test_exit_with_a_live_connection(script, step, release, ending, returncode, stderr):
    # The owner refers to the connection: the current owner keeps both alive up to the exit, and
    # module globals (release "pass") until the interpreter's finalisation.
    done = script(with_prelude(f"""
    class Holder:
        def __del__(self):
            print("owner released", flush=True)

    owner = Holder()
    owner.api = api = connect(owner)
    api.walk_model(0)
    api.get_identifier_info("Rate", True)
    api.run_procedure("Solve", x=1.5, y=2, z="abc")
    {step}
    {release}
    print("exiting", flush=True)
    {ending}
    """))
    assert (done.returncode, done.stdout, done.stderr) == (returncode, "exiting\nowner released\n", stderr)


def test_import_refused_without_pyarrow(script):
    done = script("""
    import sys
    sys.modules["pyarrow"] = None
    try:
        import velmopy_cpp
    except ImportError as e:
        print(e)
    """)
    assert done.stdout.startswith("velmopy_cpp needs pyarrow, which could not be imported: ModuleNotFoundError")
    assert "\n" not in done.stdout.rstrip("\n")


@pytest.mark.parametrize("imported_first", [False, True])
def test_import_refused_in_a_subinterpreter(script, imported_first):
    done = script(f"""
    import _interpreters
    if {imported_first}:
        import velmopy_cpp
    failure = _interpreters.run_string(_interpreters.create(), "import velmopy_cpp")
    print(failure.type.__name__, failure.msg)
    """)
    assert done.stdout == "ImportError module velmopy_cpp does not support loading in subinterpreters\n"


def other_pythons():
    found = {shutil.which(f"python3.{minor}") for minor in (10, 11, 12, 14)}
    found.update(glob.glob(os.path.expanduser("~/.pyenv/versions/3.1[0-24]*/bin/python")))
    return sorted(p for p in found if p and "/shims/" not in p)


@pytest.mark.skipif(not other_pythons(), reason="no other CPython 3 on this machine")
def test_import_refused_by_another_interpreter_version():
    python = other_pythons()[0]
    module = Path(velmopy_cpp.__file__)
    # Lazy binding lets the entry run far enough to refuse on a version that lacks some symbols.
    code = f"""
import importlib.machinery, importlib.util, os, sys
sys.setdlopenflags(os.RTLD_LAZY | os.RTLD_GLOBAL)
loader = importlib.machinery.ExtensionFileLoader("velmopy_cpp", {str(module)!r})
try:
    importlib.util.module_from_spec(importlib.util.spec_from_file_location("velmopy_cpp", loader.path, loader=loader))
except ImportError as e:
    print(e)
print(sys.version)
"""
    done = subprocess.run([python, "-c", code], capture_output=True, text=True, timeout=60)
    message, version = done.stdout.rstrip("\n").split("\n")
    assert message == ("Python version mismatch: module was compiled for Python 3.13, but the interpreter "
                       f"version is incompatible: {version}.")


def test_calendar_dates_need_the_engine_library_of_the_current_interface(script, tmp_path):
    other_folder = tmp_path / "engine"
    shutil.copytree(STANDIN_DIR, other_folder)  # another path: the loader keeps a second engine
    run(script, f"""
    from datetime import datetime
    from standin_control import Elements
    from velmopy_cpp import int_vector

    def day(api, folder):
        return Elements(api, Standin(folder)).value_of("StartDay", "Days")

    first, same = connect(), connect()  # two connections to one engine library
    first.walk_model(0)
    same.walk_model(0)
    first.add_value("StartDay", int_vector(), datetime(2024, 1, 3), {{}})
    assert day(first, STANDIN_DIR) == "2024-01-03"

    other = connect(folder={str(other_folder)!r})
    other.walk_model(0)
    try:
        first.add_value("StartDay", int_vector(), datetime(2024, 1, 4), {{}})
    except VelmoPyException as e:
        assert str(e).startswith("[add_value] This connection's engine library is not the one the current "
                                 "engine interface reaches"), e
    else:
        raise AssertionError("a date converted by another engine")
    assert day(first, STANDIN_DIR) == "2024-01-03"
    other.add_value("StartDay", int_vector(), datetime(2024, 1, 5), {{}})
    assert day(other, {str(other_folder)!r}) == "2024-01-05"
    first.add_value("Rate", int_vector(), 2.5, {{}})  # values without a calendar need no current interface
    assert first.get_value("Rate", int_vector()) == 2.5
    """)
