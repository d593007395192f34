"""A refusal or a warning that names a long text the caller gave shows its first 200 characters and
its length, never the whole text: a cell or a value of a million characters must not flood the
message."""
import warnings

import pyarrow as pa
import pytest

from velmopy_cpp import VelmoPyException

LONG = 10**6


def cut(shown, text):
    """`shown` (the text's first 200 characters as the message shows them) and the cut's note."""
    return f"{shown}\u2026 ({len(text)} characters)"


def quoted(text):
    return cut(f"'{text[:200]}'", text)


def table_write(column, cell, options=None):
    return lambda api: api.multi_add_values_dataframe_arrow(
        pa.table({"c": ["Paris"], "Demand": [1.0]} | {column: [cell]}), options or {})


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
])
def test_a_refusal_shows_a_long_text_by_its_head(api, call, message):
    with pytest.raises((VelmoPyException, UserWarning)) as refused:
        call(api)
    assert len(str(refused.value)) < 1000
    assert str(refused.value) == message
