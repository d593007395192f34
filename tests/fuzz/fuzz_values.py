"""Coverage-guided fuzzing of the single-value, set, procedure, table and name entry points on the stand-in
engine's sample model, for long runs by hand (not part of the test suite):

    .venv/bin/pip install atheris==3.1.0
    PYTHONPATH=build/dev/module .venv/bin/python tests/fuzz/fuzz_values.py -max_total_time=600  (README: corpus, sanitizers)

Each input picks an operation, a name, an element tuple and a value. A crash, a sanitizer report
(against build/sanitize, see the README), an exception other than the module's own, TypeError and
the documented RuntimeError, or engine handles left behind ends the run with the input that did it.
"""
import sys
from datetime import datetime, timedelta, timezone
from pathlib import Path

import atheris
import pyarrow as pa

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python"))
with atheris.instrument_imports():
    from standin_control import SAMPLE_MODEL, STANDIN_DIR, Standin
from velmopy_cpp import VelmoAPI, VelmoException, VelmoPyException, int_vector  # noqa: E402

NAMES = ["Rate", "Count", "Title", "LongText", "Demand", "Flow", "Stock", "Label", "Capital", "StartDay",
         "WorkStart", "Cities", "Numbers", "Days", "Solve", "TwoArgs", "PlainString", "c", "Loose"]
# RuntimeError: the wrong alternative and cast errors; AttributeError: a calendar value without date parts
ALLOWED = (VelmoException, VelmoPyException, TypeError, RuntimeError, AttributeError)

standin = Standin()
api = VelmoAPI(str(STANDIN_DIR), str(SAMPLE_MODEL), None, False)
api.walk_model(0)
baseline = standin.live()


def catalogue_handles(target):
    """The handles the catalogue holds for a name: made on its first use, kept until the end."""
    try:
        entry = api.get_identifier_info(target, False)
        return entry.data_handle, entry.procedure_handle
    except (VelmoPyException, TypeError):  # not in the catalogue, or no wide string
        return None


@atheris.instrument_func
def text(data):
    n = data.ConsumeIntInRange(0, 300)
    return data.ConsumeUnicodeNoSurrogates(n) if data.ConsumeBool() else data.ConsumeUnicode(n)


@atheris.instrument_func
def name(data):
    choice = data.ConsumeIntInRange(0, 3)
    if choice == 0:
        return text(data)
    known = data.PickValueInList(NAMES)
    return known + text(data) if choice == 1 else known


@atheris.instrument_func
def value(data):
    kind = data.ConsumeIntInRange(0, 6)
    if kind == 0:
        return data.ConsumeRegularFloat() if data.ConsumeBool() else data.ConsumeFloat()
    if kind == 1:
        return data.ConsumeInt(8)
    if kind == 2:
        return text(data)
    if kind == 3:
        when = datetime(2024, 1, 1) + timedelta(seconds=data.ConsumeIntInRange(-10 ** 8, 10 ** 8))
        if data.ConsumeBool():
            when = when.replace(tzinfo=timezone(timedelta(minutes=data.ConsumeIntInRange(-1439, 1439))))
        return when
    if kind == 4:
        return (datetime(2024, 1, 1) + timedelta(days=data.ConsumeIntInRange(-400, 800))).date()
    if kind == 5:
        return None
    return data.ConsumeBool()


def utf8(text_):
    """What an Arrow string holds: lone surrogates become U+FFFD."""
    return text_.encode("utf-8", "surrogatepass").decode("utf-8", "replace")


@atheris.instrument_func
def table(data):
    """A small table: named after identifiers and indices (or anything), of any of a few cell types."""
    rows = data.ConsumeIntInRange(0, 4)
    columns = {}
    for _ in range(data.ConsumeIntInRange(1, 4)):
        kind = data.ConsumeIntInRange(0, 4)
        if kind == 0:
            cells = [utf8(text(data)) if data.ConsumeBool() else None for _ in range(rows)]
        elif kind == 1:
            cells = [data.ConsumeFloat() if data.ConsumeBool() else None for _ in range(rows)]
        elif kind == 2:
            cells = [data.ConsumeIntInRange(-2 ** 31, 2 ** 31 - 1) for _ in range(rows)]
        elif kind == 3:
            cells = [datetime(2024, 1, 1) + timedelta(hours=data.ConsumeIntInRange(-10 ** 5, 10 ** 5))
                     for _ in range(rows)]
        else:
            cells = [None] * rows
        columns[utf8(name(data))] = pa.array(cells)
    return pa.table(columns)


@atheris.instrument_func
def options(data):
    chosen = {}
    if data.ConsumeBool():
        chosen["update"] = data.ConsumeBool()
    if data.ConsumeBool():
        chosen["extendType"] = data.PickValueInList(["filter", "extend", text(data)])
    if data.ConsumeBool():
        chosen["validationType"] = data.PickValueInList(["skip", "error", text(data)])
    return chosen


@atheris.instrument_func
def one_input(raw):
    data = atheris.FuzzedDataProvider(raw)
    operation = data.ConsumeIntInRange(0, 8)
    target = name(data)
    made = catalogue_handles(target)
    tuple_ = int_vector(data.ConsumeIntInRange(-2, 10) for _ in range(data.ConsumeIntInRange(0, 3)))
    try:
        if operation == 0:
            api.get_value(target, tuple_)
        elif operation == 1:
            api.add_value(target, tuple_, value(data), {"update": data.ConsumeBool()})
        elif operation == 2:
            api.add_set_values(target, [text(data) for _ in range(data.ConsumeIntInRange(0, 4))])
        elif operation == 3:
            api.get_set_values(target)
        elif operation == 4:
            api.run_procedure(target, **{f"a{i}": value(data) for i in range(data.ConsumeIntInRange(0, 5))})
        elif operation == 5:
            api.data_version(target)
        elif operation == 6:
            api.get_exposed_identifiers(target)
        elif operation == 7:
            api.multi_add_values_dataframe_arrow(table(data), options(data))
        else:
            api.add_values_dataframe_arrow(target, table(data), options(data))
    except ALLOWED:
        pass
    global baseline
    if catalogue_handles(target) != made:
        baseline = standin.live()
    if standin.live() != baseline:
        raise AssertionError(f"live engine handles {standin.live()}, baseline {baseline}")


if __name__ == "__main__":
    atheris.Setup(sys.argv, one_input)
    atheris.Fuzz()
