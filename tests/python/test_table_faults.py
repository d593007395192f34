"""Engine failures in the middle of a table exchange. Every engine call a write or a read makes is
made to fail once (the fault sweep). A write then either stored exactly what it was given, or
raised with every identifier as before or as it was given, never emptied and left unwritten (the
identifier the refusal names excepted: the engine refused something on it). A read either raised
or gave exactly the identifier's data."""
import re
from datetime import datetime
from typing import NamedTuple

import pyarrow as pa
import pytest

import velmopy_cpp
from fault_sweep import sweep
from standin_control import SAMPLE_MODEL, STANDIN_DIR, Elements
from velmopy_cpp import VelmoException, VelmoPyException

D = datetime
MS = pa.timestamp("ms")

# The sample model's identifiers these tests touch: the sets of their index positions, and the
# range set of those that hold elements.
SETS = {"Rate": (), "Count": (), "Title": (), "Capital": (), "StartDay": (),
        "Demand": ("Cities",), "Label": ("Cities",), "HubOf": ("Cities",), "WorkStart": ("Cities",),
        "Flow": ("Cities", "Products"), "Stock": ("Cities", "Products"), "DailyCount": ("Days",)}
RANGES = {"Capital": "Cities", "StartDay": "Days", "HubOf": "Hubs", "WorkStart": "WorkDays"}

# The calls around a calendar range: whether an identifier or its range is a calendar, and which.
CALENDAR_CALLS = {"VelmoAttributeElementRange", "VelmoSetIsCalendar", "VelmoAttributeRootDomain",
                  "VelmoAttributeDimension", "VelmoAttributeNameW"}


def connect():
    api = velmopy_cpp.VelmoAPI(str(STANDIN_DIR), str(SAMPLE_MODEL), None, False)
    api.walk_model(0)
    return api


def stored(standin, api, names):
    """What the engine itself holds for each identifier, keyed by element names."""
    el = Elements(api, standin)
    return {name: el.stored(name, *SETS[name], range_set=RANGES.get(name)) for name in names}


def refused_names(raised):
    """The identifiers a refusal names: the engine refused something on them."""
    return set(re.findall(r"identifier '([^']*)'", str(raised)))


# ---- writes -------------------------------------------------------------------------------------

def multi(table):
    return lambda api, options: api.multi_add_values_dataframe_arrow(pa.table(table), options)


def single(name, table):
    return lambda api, options: api.add_values_dataframe_arrow(name, pa.table(table), options)


def from_dict(name, data):
    return lambda api, options: api.add_values(name, data, options)


OVER_CITIES = {"c": ["Amsterdam", "Paris", "Oslo"], "Demand": [1.5, 2.5, 3.5], "Label": ["canal", "quai", "fjord"],
               "HubOf": ["Berlin", "Paris", "Oslo"],
               "WorkStart": pa.array([D(2024, 1, 3), D(2024, 1, 5), D(2024, 1, 2)], MS)}
OVER_CITIES_WRITTEN = {
    "Demand": {("Amsterdam",): 1.5, ("Paris",): 2.5, ("Oslo",): 3.5},
    "Label": {("Amsterdam",): "canal", ("Paris",): "quai", ("Oslo",): "fjord"},
    "HubOf": {("Amsterdam",): "Berlin", ("Paris",): "Paris", ("Oslo",): "Oslo"},
    "WorkStart": {("Amsterdam",): "2024-01-03", ("Paris",): "2024-01-05", ("Oslo",): "2024-01-02"},
}
OVER_TWO = {"c": ["Amsterdam", "Berlin", "Oslo"], "p": ["p1", "p3", "p4"], "Flow": [0.5, 1.5, 2.5], "Stock": [4, 5, 6]}
OVER_TWO_WRITTEN = {
    "Flow": {("Amsterdam", "p1"): 0.5, ("Berlin", "p3"): 1.5, ("Oslo", "p4"): 2.5},
    "Stock": {("Amsterdam", "p1"): 4, ("Berlin", "p3"): 5, ("Oslo", "p4"): 6},
}
SCALARS = {"Rate": [0.5], "Count": [3], "Title": ["new"], "Capital": ["Rome"],
           "StartDay": pa.array([D(2024, 3, 1)], MS)}
SCALARS_WRITTEN = {"Rate": {(): 0.5}, "Count": {(): 3}, "Title": {(): "new"}, "Capital": {(): "Rome"},
                   "StartDay": {(): "2024-03-01"}}
# What get_values_dataframe_arrow("WorkStart", []) gives, written back.
WORK_START = {"c": ["Amsterdam", "Berlin"], "WorkStart": pa.array([D(2024, 1, 2), D(2024, 1, 4)], MS)}
WORK_START_WRITTEN = {"WorkStart": {("Amsterdam",): "2024-01-02", ("Berlin",): "2024-01-04"}}

WRITES = [
    # the write (api, options), what it stores per identifier, functions each call of which fails once
    pytest.param(multi(OVER_CITIES), OVER_CITIES_WRITTEN, CALENDAR_CALLS, id="multi-number-text-element-calendar"),
    pytest.param(multi(OVER_TWO), OVER_TWO_WRITTEN, (), id="multi-two-indices"),
    pytest.param(multi(SCALARS), SCALARS_WRITTEN, CALENDAR_CALLS, id="multi-scalars"),
    pytest.param(multi(WORK_START), WORK_START_WRITTEN, CALENDAR_CALLS, id="multi-calendar-round-trip"),
    pytest.param(single("Label", OVER_CITIES), OVER_CITIES_WRITTEN, CALENDAR_CALLS,
                 id="single-number-text-element-calendar"),
    pytest.param(single("Stock", OVER_TWO), OVER_TWO_WRITTEN, (), id="single-two-indices"),
    pytest.param(from_dict("Label", {"Paris": "quai", "Oslo": "fjord"}),
                 {"Label": {("Paris",): "quai", ("Oslo",): "fjord"}}, (), id="dict-text"),
    pytest.param(from_dict("HubOf", {"Paris": "Paris", "Oslo": "Berlin"}),
                 {"HubOf": {("Paris",): "Paris", ("Oslo",): "Berlin"}}, (), id="dict-element"),
    pytest.param(from_dict("WorkStart", {"Paris": D(2024, 1, 5), "Oslo": D(2024, 1, 3)}),
                 {"WorkStart": {("Paris",): "2024-01-05", ("Oslo",): "2024-01-03"}}, CALENDAR_CALLS,
                 id="dict-calendar-range"),
    pytest.param(from_dict("Stock", {("Oslo", "p1"): 3, ("Berlin", "p4"): 2.5}),
                 {"Stock": {("Oslo", "p1"): 3, ("Berlin", "p4"): 3}}, (), id="dict-integer-two-indices"),
    pytest.param(from_dict("DailyCount", {D(2024, 3, 1): 4}),
                 {"DailyCount": {("2024-03-01",): 4}}, CALENDAR_CALLS, id="dict-calendar-index"),
    pytest.param(from_dict("Rate", {(): 0.5}), {"Rate": {(): 0.5}}, (), id="dict-scalar"),
]


@pytest.mark.parametrize("update", [False, True], ids=["replace", "update"])
@pytest.mark.parametrize("write, written, every_call_of", WRITES)
def test_a_write_stores_what_it_was_given_or_raises_leaving_each_identifier_before_or_after(
        standin, write, written, every_call_of, update):
    """Sets may keep the elements an extending write added."""
    names = list(written)
    options = {"update": True} if update else {}

    def check(run):
        now = stored(standin, run.api, names)
        faults = []
        for name in names:
            before = run.before[name]
            after = {**before, **written[name]} if update else written[name]
            if now[name] == after:
                continue
            if run.raised is None:
                faults.append(f"{name} holds {now[name]}, was given {after}")
            elif now[name] != before and name not in refused_names(run.raised):
                faults.append(f"{name} holds {now[name]}: neither as before ({before}) nor as given ({after})")
        return "; ".join(faults) or None

    faults = sweeps(standin, lambda api: write(api, options), check, lambda api: stored(standin, api, names),
                    every_call_of=every_call_of)
    assert not faults, "\n".join(faults)


def sweeps(standin, operation, check, before=lambda api: None, first=3, every_call_of=()):
    """The faults of the sweep. An exception that is not one of the module's is a fault of its own
    run, listed with the others."""
    def caught(api):
        try:
            return operation(api)
        except (VelmoException, VelmoPyException):
            raise
        except Exception as e:  # noqa: BLE001  listed below, with the run that raised it
            return Foreign(e)

    def checked(run):
        if isinstance(run.result, Foreign):
            # A dict's datetime for an identifier that is no calendar is the binding library's
            # cast error, as for any value of the wrong type.
            error = run.result.error
            if not (run.function == ANSWERS_NO and isinstance(error, RuntimeError) and "Unable to cast" in str(error)):
                return f"but a {type(error).__name__} escaped: {error}"
            run = run._replace(result=None, raised=error)
        return check(run)

    return sweep(standin, connect, caught, checked, before, first, every_call_of)


class Foreign(NamedTuple):
    """An exception other than the module's, kept as the operation's result."""

    error: Exception


# ---- reads --------------------------------------------------------------------------------------

# The sample model's data: the index columns, then the rows (elements, then the value).
DATA = {
    "Demand": (["c"], [("Amsterdam", 10.0), ("Berlin", 20.0)]),
    "Label": (["c"], [("Amsterdam", "canal"), ("Berlin", "Spree-Ufer ü")]),
    "HubOf": (["c"], [("Amsterdam", "Amsterdam"), ("Paris", "Berlin")]),
    "WorkStart": (["c"], [("Amsterdam", D(2024, 1, 2)), ("Berlin", D(2024, 1, 4))]),
    "DailyCount": (["t"], [(D(2024, 1, 1), 3), (D(2024, 2, 29), 5), (D(2024, 12, 31), 9)]),
    "Flow": (["c", "p"], [("Amsterdam", "p1", 1.5), ("Berlin", "p2", 2.5), ("Paris", "p3", 3.5)]),
    "Stock": (["c", "p"], [("Amsterdam", "p2", 5), ("Paris", "p1", 2)]),
    "Count": ([], [(7,)]),
    "StartDay": ([], [(D(2024, 1, 2),)]),
}


def as_table(name):
    indices, rows = DATA[name]
    return {column: [row[k] for row in rows] for k, column in enumerate([*indices, name])}


def as_dict(name):
    indices, rows = DATA[name]
    numbers = (int, float)
    value = lambda v: float(v) if isinstance(v, numbers) else v  # noqa: E731  numbers come back as floats
    return {(row[0] if len(indices) == 1 else tuple(row[:-1])): value(row[-1]) for row in rows}


READS = {
    "get_values_dataframe_arrow": (lambda api, name: api.get_values_dataframe_arrow(name, []).to_pydict(), as_table),
    "get_values": (lambda api, name: api.get_values(name), as_dict),
}


def dates_as_names(data):
    """The data with every date as the name of its calendar element (the sample model's calendars
    name their elements "%Y-%m-%d"): what a read gives when the calendar test says "no"."""
    name = lambda v: v.strftime("%Y-%m-%d") if isinstance(v, datetime) else v  # noqa: E731
    if isinstance(data, dict) and all(isinstance(v, list) for v in data.values()):
        return {column: [name(v) for v in cells] for column, cells in data.items()}
    return {(tuple(map(name, k)) if isinstance(k, tuple) else name(k)): name(v) for k, v in data.items()}


# VelmoSetIsCalendar answers with a value, not a status: its failure is no failure the module can
# see, but a "no". That answer holds for the whole call: a read gives element names where dates
# were, a write of dates is refused before anything changes.
ANSWERS_NO = "VelmoSetIsCalendar"


@pytest.mark.parametrize("name", DATA)
@pytest.mark.parametrize("operation", READS)
def test_a_read_raises_or_gives_exactly_the_identifiers_data(standin, operation, name):
    read, expected = READS[operation]
    want = expected(name)

    def check(run):
        if run.raised is not None or run.result == want:
            return None
        if run.function == ANSWERS_NO and run.result == dates_as_names(want):
            return None
        return f"gave {run.result}"

    calendar = CALENDAR_CALLS if name in ("WorkStart", "StartDay", "DailyCount") else ()
    faults = sweeps(standin, lambda api: read(api, name), check, every_call_of=calendar)
    assert not faults, "\n".join(faults)


# ---- single engine calls that must not fail unnoticed -------------------------------------------

@pytest.mark.parametrize("write", [
    multi({"c": ["Oslo", "Paris"], "HubOf": ["Paris", "Rome"], "Demand": [1.0, 2.0]}),
    from_dict("HubOf", {"Oslo": "Paris", "Paris": "Rome"}),
], ids=["multi_add_values_dataframe_arrow", "add_values"])
def test_a_failed_range_look_up_raises_the_engines_error_before_anything_changes(standin, write):
    """The range set of an element parameter, and its name, are looked up before any set or
    identifier is touched; the engine's refusal is what the caller sees."""
    names = ["Demand", "HubOf"]

    def state(api):
        return api.get_set_values("Cities"), api.get_set_values("Hubs"), stored(standin, api, names)

    def check(run):
        if run.raised is None:
            return None
        text, now = f"injected failure in {run.function}", state(run.api)
        faults = [] if run.raised.code == 499 and text in str(run.raised) else [
            f"the engine's refusal (code 499, '{text}') is not what was raised"]
        faults += [] if now == run.before else [f"changed to {now}, was {run.before}"]
        return "; ".join(faults) or None

    faults = sweeps(standin, lambda api: write(api, {}), check, state, first=0,
                    every_call_of={"VelmoAttributeElementRange", "VelmoAttributeNameW"})
    assert not faults, "\n".join(faults)


@pytest.mark.parametrize("operation", [
    lambda api: multi(OVER_CITIES)(api, {}),
    lambda api: from_dict("Label", {"Paris": "quai"})(api, {}),
    lambda api: api.get_values("WorkStart"),
    lambda api: api.get_values_dataframe_arrow("Flow", []),
], ids=["multi_add_values_dataframe_arrow", "add_values", "get_values", "get_values_dataframe_arrow"])
def test_a_handle_the_engine_does_not_delete_is_reported(standin, capfd, operation):
    """Raised, or written to standard error as the connection writes its own."""
    def check(run):
        said = capfd.readouterr().err
        if run.raised is not None or f"Error deleting handle: Error code: 499, message: injected failure in " \
                                     f"{run.function}" in said:
            return None
        return f"nothing said (standard error: {said!r})"

    faults = sweeps(standin, operation, check, lambda api: capfd.readouterr(), first=0,
                    every_call_of={"VelmoIdentifierHandleDelete"})
    assert not faults, "\n".join(faults)
