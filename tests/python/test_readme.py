"""The Python example of the README's Use section runs as it stands, from the repository root, and
prints what the comments of its print lines say; its reference names every call with the arguments
the module takes."""
import re

import pytest
import velmopy_cpp
from conftest import STANDIN_DIR
from standin_control import ROOT

EXAMPLE_ENGINE_FOLDER = '"build/dev/standin"'


def section(heading):
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    level = heading.split(" ", 1)[0]
    found = re.search(rf"^{re.escape(heading)}\n(.*?)(?=^#{{2,{len(level)}}} )", readme, re.M | re.S)
    assert found, f"README.md has no section {heading!r}"
    return found.group(1)


def use_example():
    blocks = re.findall(r"^```python\n(.*?)^```$", section("## Use"), re.M | re.S)
    assert len(blocks) == 1, "the Use section holds one Python example"
    return blocks[0]


def test_readme_example_prints_what_it_says(script):
    code = use_example()
    assert EXAMPLE_ENGINE_FOLDER in code
    if STANDIN_DIR.resolve() != (ROOT / "build" / "dev" / "standin").resolve():
        # The suite runs on another build (VELMOPY_BUILD): the example runs on that build's stand-in.
        code = code.replace(EXAMPLE_ENGINE_FOLDER, repr(str(STANDIN_DIR)))
    done = script(code, cwd=ROOT)
    assert done.returncode == 0, done.stderr
    shown = [line.split("  # ", 1)[1] for line in code.splitlines() if line.startswith("print(")]
    assert shown, "the example prints nothing"
    assert done.stdout.splitlines() == shown
    assert done.stderr == ""


def first_cells(text, after=""):
    """The first cell of each body row of the first table in `text` after the text `after`, without
    its backquotes."""
    lines = text[text.index(after):].splitlines()
    start = next(k for k, line in enumerate(lines) if line.startswith("|"))
    rows = lines[start + 2:]  # past the header and its rule
    rows = rows[:next((k for k, line in enumerate(rows) if not line.startswith("|")), len(rows))]
    return [row.split("|")[1].strip().strip("`") for row in rows]


def positional_count(function):
    """The positional parameters of a bound function, as its generated signature line names them."""
    return len(re.findall(r"\barg\d+:", function.__doc__.splitlines()[0]))


DOCUMENTED_METHODS = {call.split("(", 1)[0]: call for call in first_cells(section("### The methods of `VelmoAPI`"))}


@pytest.mark.parametrize("name", sorted(
    name for name, member in vars(velmopy_cpp.VelmoAPI).items()
    if not name.startswith("_") and not isinstance(member, staticmethod)))
def test_reference_documents_every_method_with_its_arguments(name):
    assert name in DOCUMENTED_METHODS, f"the reference has no row for VelmoAPI.{name}"
    documented = re.fullmatch(r"\w+\((.*)\)", DOCUMENTED_METHODS[name]).group(1)
    positional = [a for a in documented.split(", ") if a and not a.startswith("**")]
    assert len(positional) == positional_count(getattr(velmopy_cpp.VelmoAPI, name)), DOCUMENTED_METHODS[name]


def test_reference_documents_the_constructor_and_every_identifier_info_field():
    constructor = re.search(r"`VelmoAPI\((.*?)\)`", section("### The constructor")).group(1).split(", ")
    assert len(constructor) == positional_count(velmopy_cpp.VelmoAPI.__init__)
    fields = {name for name, member in vars(velmopy_cpp.identifier_info).items() if isinstance(member, property)}
    assert set(first_cells(section("### The methods of `VelmoAPI`"), after="`identifier_info` (")) == fields
