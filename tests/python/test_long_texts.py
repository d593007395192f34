"""A refusal or a warning that names a long text the caller gave shows its first 200 characters and
its length, never the whole text: a cell or a value of a million characters must not flood the
message."""
import warnings
from datetime import datetime, timedelta, timezone

import pyarrow as pa
import pytest

from conftest import walked_connection
from standin_control import SAMPLE_MODEL
from velmopy_cpp import VelmoPyException, int_vector

LONG = 10**6
HUGE = 10**7  # names of classes and identifiers, and what a str() or repr() of the caller gives


def cut(shown, text):
    """`shown` (the text's first 200 characters as the message shows them) and the cut's note."""
    return f"{shown}\u2026 ({len(text)} characters)"


def quoted(text):
    return cut(f"'{text[:200]}'", text)


def table_write(column, cell, options=None):
    return lambda api: api.multi_add_values_dataframe_arrow(
        pa.table({"c": ["Paris"], "Demand": [1.0]} | {column: [cell]}), options or {})


def on_long_names(call):
    """`call` on a connection to LONG_NAMES instead of the sample model."""
    call.roots = LONG_NAMES
    return call


@pytest.fixture
def api(request, standin, model_file):
    """A connection to the sample model, or to the model whose roots the case's call carries."""
    roots = getattr(request.node.callspec.params["call"], "roots", None)
    yield from walked_connection(standin, model_file(*roots) if roots else SAMPLE_MODEL)


def warned(call):
    """The call with its warnings raised, so that a warning's text is checked as a refusal's is."""
    def run(api):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            call(api)
    return run


NUMBER_CELL = "1" + "\u00e9" * LONG
UNKNOWN = "O" * 250  # an element name the engine takes, but no element of Cities
TOO_LONG = "O" * LONG
NOT_IN_SUPERSET = "\u65e5" * LONG
VALUE = "x" * LONG
KEY = "k" * LONG
BYTES_KEY = b"\xff" * LONG
TUPLE_KEY = ("Paris", "p" * LONG, "z")
NAME = "N" * LONG
NESTED = pa.struct([("F" * LONG, pa.int64())])
LongNamed = type("A" * HUGE, (), {})
CLASS_NAME = LongNamed.__name__
Unshowable = type("B" * HUGE, (), {"__repr__": lambda self: 1 / 0})  # shown by its class


class LongRepr(int):
    def __repr__(self):
        return "r" * HUGE


class SurrogateRepr(int):
    """A repr that UTF-8 cannot carry as it stands."""

    def __repr__(self):
        return "r\ud800"


class LongStr(datetime):
    def __str__(self):
        return "d" * HUGE


BEFORE_YEAR_1 = LongStr(1, 1, 1, 1, tzinfo=timezone(timedelta(hours=5)))  # in UTC
PARAMETER, INDEX = "P" * HUGE, "I" * HUGE
LONG_NAMES = [{"name": "M", "type": "section", "children": [
    {"name": "Cities", "type": "set", "elements": ["Paris"]},
    {"name": "c", "type": "index", "set": "Cities"},
    {"name": INDEX, "type": "index", "set": "Cities"},
    {"name": "S", "type": "parameter"},
    {"name": PARAMETER, "type": "parameter", "index": ["c"]},
    {"name": "Q", "type": "parameter", "index": [INDEX]}]}]


@pytest.mark.parametrize("call, message", [
    pytest.param(table_write("Demand", NUMBER_CELL),
                 f"[getValueFromRow] The text {quoted(NUMBER_CELL)} in row 0 of column 'Demand' cannot be written to "
                 f"identifier 'Demand': String value {quoted(NUMBER_CELL)} contains invalid characters for conversion "
                 "to double", id="number text in a table cell"),
    pytest.param(table_write("c", UNKNOWN, {"extendType": "error"}),
                 f"Element {quoted(UNKNOWN)} not found in set Cities", id="unknown element in a table"),
    pytest.param(lambda api: api.add_values("Demand", {UNKNOWN: 1.0}, {"extendType": "error"}),
                 f"Element {quoted(UNKNOWN)} not found in set Cities", id="unknown element as a dict key"),
    pytest.param(table_write("c", TOO_LONG, {"extendType": "error"}),
                 "[getElementFromRow] Element in row 0 of column 'c' is longer than 255 characters and no element "
                 "has that name", id="element too long for the engine"),
    pytest.param(lambda api: api.add_set_values("Hubs", [NOT_IN_SUPERSET]),
                 f"[add_set_values] Element {quoted(NOT_IN_SUPERSET)} is not an element of 'Cities', the superset "
                 "of 'Hubs'", id="element not in the superset"),
    pytest.param(lambda api: api.add_values("Demand", {"Paris": VALUE}, {}),
                 f"[add_values] Value {quoted(VALUE)} for key 'Paris' of identifier 'Demand' is no number",
                 id="dict value"),
    pytest.param(lambda api: api.add_values("Demand", {KEY: "abc"}, {}),
                 f"[add_values] Value 'abc' for key {quoted(KEY)} of identifier 'Demand' is no number", id="dict key"),
    pytest.param(lambda api: api.add_values("Demand", {BYTES_KEY: 1.0}, {}),
                 f"[add_values] Key {cut(repr(BYTES_KEY[:200]), BYTES_KEY)} of identifier 'Demand' is not UTF-8",
                 id="bytes dict key"),
    pytest.param(lambda api: api.add_values("Flow", {TUPLE_KEY: 1.0}, {}),
                 f"[add_values] Key {cut(repr(TUPLE_KEY)[:200], repr(TUPLE_KEY))} of identifier 'Flow' has 3 parts; "
                 "the identifier has 2 indices", id="tuple key holding a long text"),
    pytest.param(lambda api: api.run_procedure(NAME),
                 f"[get_identifier_info] Identifier not found: {cut(NAME[:200], NAME)}", id="identifier name"),
    pytest.param(lambda api: api.add_values_dataframe_arrow(NAME, pa.table({"c": ["Paris"], "Demand": [1.0]}), {}),
                 f"[add_values_dataframe_arrow] Identifier {cut(NAME[:200], NAME)} not present in dataframe",
                 id="identifier name not in the table"),
    pytest.param(table_write("Demand", {"F" * LONG: 1}),
                 f"[copyDataframeToVelmo] Column 'Demand' of type {cut(str(NESTED)[:200], str(NESTED))} cannot be "
                 "written to identifier 'Demand'", id="nested column type"),
    pytest.param(warned(lambda api: api.add_values("Demand", {"Paris": 1.0}, {KEY: True})),
                 f"Unknown option {cut(repr(KEY[:200]), KEY)} is ignored; the known options are 'mapping', "
                 "'extendType', 'validationType' and 'update'", id="unknown option"),
    pytest.param(lambda api: api.add_values_dataframe_arrow("Demand", LongNamed(), {}),
                 "[add_values_dataframe_arrow] Argument is not a pyarrow.Table "
                 f"(got {cut(CLASS_NAME[:200], CLASS_NAME)})",
                 id="class of a table argument"),
    pytest.param(lambda api: api.multi_add_values_dataframe_arrow(LongNamed(), {}),
                 f"[multi_add_values_dataframe_arrow] Argument is not a pyarrow.Table "
                 f"(got {cut(CLASS_NAME[:200], CLASS_NAME)})", id="class of a table argument, several identifiers"),
    pytest.param(lambda api: api.run_procedure("TwoArgs", x=LongNamed(), y=2),
                 "[run_procedure] Invalid argument type for procedure TwoArgs at pos 1. Expected type: Double but got "
                 f"{cut(CLASS_NAME[:200], CLASS_NAME)}", id="class of a procedure argument"),
    pytest.param(warned(lambda api: api.add_values("Demand", {"Paris": 1.0}, {LongRepr(3): True})),
                 f"Unknown option {cut('r' * 200, 'r' * HUGE)} is ignored; the known options are 'mapping', "
                 "'extendType', 'validationType' and 'update'", id="int option key with a repr of its own"),
    pytest.param(lambda api: api.add_values("Count", {(): LongRepr(2**40)}, {}),
                 f"[add_values] Value {cut('r' * 200, 'r' * HUGE)} for key () does not fit the integer identifier "
                 "'Count' (32 bits)", id="int value with a repr of its own"),
    pytest.param(warned(lambda api: api.add_values("Demand", {"Paris": 1.0}, {SurrogateRepr(3): True})),
                 "Unknown option r\\ud800 is ignored; the known options are 'mapping', 'extendType', 'validationType' "
                 "and 'update'", id="option key whose repr holds a lone surrogate"),
    pytest.param(lambda api: api.add_values("Count", {(): SurrogateRepr(2**40)}, {}),
                 "[add_values] Value r\\ud800 for key () does not fit the integer identifier 'Count' (32 bits)",
                 id="int value whose repr holds a lone surrogate"),
    pytest.param(lambda api: api.add_value("StartDay", int_vector(), BEFORE_YEAR_1, {}),
                 f"[add_value] Date {cut('d' * 200, 'd' * HUGE)} for identifier 'StartDay' has no UTC time that a "
                 "datetime holds", id="date with a str of its own"),
    pytest.param(lambda api: api.add_values("Demand", {"Paris": Unshowable()}, {}),
                 f"[add_values] Value <{cut('B' * 200, 'B' * HUGE)} too large to show> for key 'Paris' of identifier "
                 "'Demand' is no number", id="value of a class whose repr fails"),
    pytest.param(on_long_names(lambda api: api.multi_add_values_dataframe_arrow(
        pa.table({"S": [1.0], "c": ["Paris"], "x": [2.0]}), {"mapping": {"x": PARAMETER}})),
                 f"[getSharedIndexDomain] Identifier {quoted(PARAMETER)} has different index domain than the first "
                 "identifier", id="identifier of another domain"),
    pytest.param(on_long_names(lambda api: api.multi_add_values_dataframe_arrow(
        pa.table({"x": ["Paris"]}), {"mapping": {"x": INDEX}})),
                 f"[createColumnMapping] Index {quoted(INDEX)} is not in the index domain of the identifiers",
                 id="index outside the domain"),
    pytest.param(on_long_names(lambda api: api.multi_add_values_dataframe_arrow(pa.table({"Q": [1.0]}), {})),
                 f"[createColumnMapping] Domain index {quoted(INDEX)} not present in table",
                 id="domain index without a column"),
])
def test_a_refusal_shows_a_long_text_by_its_head(api, call, message):
    with pytest.raises((VelmoPyException, UserWarning)) as refused:
        call(api)
    assert len(str(refused.value)) < 1000
    assert str(refused.value) == message
