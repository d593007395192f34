"""The Python example of the README's Use section runs as it stands, from the repository root, and
prints what the comments of its print lines say."""
import re

from conftest import STANDIN_DIR
from standin_control import ROOT

EXAMPLE_ENGINE_FOLDER = '"build/dev/standin"'


def use_example():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = re.search(r"^## Use\n(.*?)(?=^## )", readme, re.M | re.S)
    assert section, "README.md has no section '## Use'"
    blocks = re.findall(r"^```python\n(.*?)^```$", section.group(1), re.M | re.S)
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
