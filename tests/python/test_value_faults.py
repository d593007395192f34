"""The value and set operations under the fault sweep: every engine function each one calls fails
once, at each of its first few calls. Afterwards the call has either given exactly what it gives
without a failure, or it raised naming the operation and the identifier, and the model is as it
was before (or the one identifier it names as emptied is empty, and nothing else changed); and the
same call without a failure then gives exactly the fault-free result, so that no failure leaves
anything broken behind it (a catalogue entry, a set, a value)."""
import gc
from datetime import datetime
from typing import Callable, NamedTuple

import pytest

from conftest import connect, model_state as state
from fault_sweep import sweep
from velmopy_cpp import VelmoException, VelmoPyException, int_vector

AMS, BER, PAR = 1, 2, 3  # element numbers of Cities in the sample model, in creation order
INFO_FIELDS = ["me_type", "velmo_type", "dimension", "flags", "storage_type"]


def walked():
    api = connect()
    api.walk_model(0)
    return api


def comparable(result):
    """What must match a fault-free run: a catalogue entry by its fields and by having a handle (handle
    numbers differ between connections)."""
    if hasattr(result, "data_handle"):
        return tuple(getattr(result, field) for field in INFO_FIELDS) + (result.data_handle != -1,)
    return type(result), result


class Row(NamedTuple):
    operation: str
    identifier: str
    call: Callable
    # What the call gives when the calendar test says "no": VelmoSetIsCalendar answers with a value,
    # not a status, so its failure is a "no" that the call then goes by. A date for an identifier
    # whose range is no calendar is the wrong kind of value (the binding library's error), and an
    # element of a range that is no calendar reads as its name.
    not_calendar: object = None


ROWS = [
    Row("add_value", "Demand", lambda api: api.add_value("Demand", int_vector([PAR]), 30.0, {})),
    Row("add_value", "Demand", lambda api: api.add_value("Demand", int_vector([PAR]), 30.0, {"update": True})),
    Row("add_value", "HubOf", lambda api: api.add_value("HubOf", int_vector([PAR]), AMS, {})),
    Row("add_value", "Label", lambda api: api.add_value("Label", int_vector([PAR]), "quai", {})),
    # The calendar test of the range: its range set, the set's attributes (the third reads of each),
    # its root domain and the calendar question.
    Row("add_value", "WorkStart", lambda api: api.add_value("WorkStart", int_vector([BER]), datetime(2024, 1, 3), {}),
        "raised RuntimeError: std::get: wrong index for variant"),
    Row("add_set_values", "Hubs", lambda api: api.add_set_values("Hubs", ["Berlin", "Paris"])),
    Row("add_set_values", "Cities", lambda api: api.add_set_values("Cities", ["Paris", "Amsterdam", "Rome"])),
    Row("get_value", "HubOf", lambda api: api.get_value("HubOf", int_vector([PAR]))),
    Row("get_value", "WorkStart", lambda api: api.get_value("WorkStart", int_vector([BER])), (str, "2024-01-04")),
    Row("get_value", "Capital", lambda api: api.get_value("Capital", int_vector())),
    Row("get_value", "Label", lambda api: api.get_value("Label", int_vector([BER]))),
    Row("get_identifier_info", "Demand", lambda api: api.get_identifier_info("Demand", True)),
    Row("get_identifier_info", "HubOf", lambda api: api.get_identifier_info("HubOf", True)),
]


class Reference(NamedTuple):
    result: object
    after: dict
    emptied: dict  # the model once the row's identifier alone was emptied


def reference(row):
    """The row's call on a fresh connection without a failure, and the model with its identifier emptied."""
    api = walked()
    result = comparable(row.call(api))
    after = state(api)
    del api
    api = walked()
    api.identifier_empty(api.get_identifier_info(row.identifier, True).data_handle)
    emptied = state(api)
    del api
    gc.collect()
    return Reference(result, after, emptied)


def faults_of(standin, row):
    expected = reference(row)
    outcome = {}

    def before(api):
        outcome.clear()
        return state(api)

    def operation(api):
        try:
            outcome["result"] = comparable(row.call(api))
        except (VelmoException, VelmoPyException):
            raise
        except Exception as e:  # noqa: BLE001  (a fault of this run, not of the sweep)
            outcome["foreign"] = f"{type(e).__name__}: {e}"  # the text alone: a traceback holds the connection

    def check(run):
        api = run.api
        if run.function == "VelmoSetIsCalendar" and row.not_calendar is not None:
            got = "raised " + outcome["foreign"] if "foreign" in outcome else outcome.get("result")
            if got == row.not_calendar and state(api) == run.before:
                return None
        if "foreign" in outcome:
            return "raised " + outcome["foreign"]
        if run.raised is None:
            if outcome["result"] != expected.result:
                return f"gave {outcome['result']!r} instead of {expected.result!r}"
            return None if state(api) == expected.after else "the model differs from a fault-free run's"
        text = str(run.raised)
        named = f"[{row.operation}] identifier '{row.identifier}'"
        # An engine's refusal names the identifier it refused: the row's own, or one it reads
        # through (a range set).
        if not text.startswith(f"[{row.operation}] ") or ("Error code" in text and not text.startswith(f"[{row.operation}] identifier '")):
            return "the refusal does not say which operation failed, or an engine's on which identifier"
        emptied = text.startswith(named + " was emptied")
        now = state(api)
        if emptied:
            # Only that identifier may differ from what emptying it gives: a set keeps the
            # elements it took before the refused one.
            now[row.identifier] = expected.emptied[row.identifier]
        if now != (expected.emptied if emptied else run.before):
            return "the model changed" + (" beyond the emptied identifier" if emptied else "")
        if comparable(row.call(api)) != expected.result:
            return "the call without the failure then gave another result"
        if not emptied and state(api) != expected.after:
            return "the call without the failure then left another model"
        return None

    return sweep(standin, walked, operation, check, before)


@pytest.mark.parametrize("row", ROWS, ids=[f"{row.operation}-{row.identifier}-{k}" for k, row in enumerate(ROWS)])
def test_every_engine_failure_changes_nothing_or_is_named(standin, row):
    assert faults_of(standin, row) == []
