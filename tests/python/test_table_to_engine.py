"""Arrow tables into engine identifiers: add_values_dataframe_arrow and
multi_add_values_dataframe_arrow, their options, element modes and failures."""
import gc
import itertools
import re
import weakref
from datetime import datetime
from pathlib import Path

import pyarrow as pa
import pyarrow.parquet as pq
import pytest

from conftest import Connection, walked_connection
from standin_control import STANDIN_DIR
from test_values import Elements
import velmopy_cpp
from velmopy_cpp import VelmoException, VelmoPyException

MODEL = Path(__file__).parent / "models" / "exchange.json"


@pytest.fixture
def api(standin):
    """A connection on the exchange model, walked; destroyed at the end of the test."""
    standin.reset()
    connection = Connection(velmopy_cpp.VelmoAPI(str(STANDIN_DIR), str(MODEL), None, False))
    connection.walk_model(0)
    gone = weakref.ref(connection._api)
    yield connection
    standin.clear_failures()
    standin.log(enable=False)
    connection._api = None
    gc.collect()
    assert gone() is None


@pytest.fixture
def el(api, standin):
    return Elements(api, standin)


def values(api, el, identifier, *sets, name_of=None):
    """Every value an identifier holds over the sets of its positions, keyed by element names;
    element values come back as names of the set `name_of`."""
    out = {}
    for names in itertools.product(*(api.get_set_values(s) for s in sets)):
        tuple_ = el.tuple(*zip(sets, names))
        if name_of:
            value = el.value_of(identifier, name_of, list(tuple_) or None)
            if value is not None:
                out[names] = value
            continue
        try:
            value = api.get_value(identifier, tuple_)
        except VelmoException as e:
            if e.code == 124:
                continue
            raise
        if value not in (0, ""):  # what get_value gives for a tuple without a value
            out[names] = value
    return out


@pytest.fixture
def write(api, standin):
    """Writes a table (a pa.Table or a dict of columns); every engine handle the call takes is
    back when it returns or raises."""
    def call(table, **options):
        before = standin.live()
        try:
            api.multi_add_values_dataframe_arrow(pa.table(table) if isinstance(table, dict) else table, options)
        finally:
            assert standin.live() == before, "the call left engine handles behind"
    return call


def raises(message, exception=VelmoPyException):
    return pytest.raises(exception, match="^" + re.escape(message) + "$")


# ---- options --------------------------------------------------------------------------------------

def test_a_table_replaces_the_values_of_each_identifier_unless_updating(api, el, write):
    write({"c": ["Berlin"], "Demand": [5.0]})
    assert values(api, el, "Demand", "Cities") == {("Berlin",): 5.0}
    write({"c": ["Paris"], "Demand": [6.0]}, update=True)
    assert values(api, el, "Demand", "Cities") == {("Berlin",): 5.0, ("Paris",): 6.0}
    write({"c": pa.array([], pa.string()), "Demand": pa.array([], pa.float64())}, update=None)
    assert values(api, el, "Demand", "Cities") == {}


@pytest.mark.parametrize("options, error", [
    ({"extendType": 3}, RuntimeError),
    ({"validationType": None}, RuntimeError),
    ({"update": "yes"}, RuntimeError),
    ({"mapping": 5}, TypeError),
])
def test_bad_options_fail_before_anything_is_emptied(api, el, options, error, write):
    with pytest.raises(error):
        write({"c": ["Paris"], "Demand": [1.0]}, **options)
    assert values(api, el, "Demand", "Cities") == {("Amsterdam",): 10.0, ("Berlin",): 20.0}


@pytest.mark.parametrize("extend_type, rows", [
    ("filter", {("Amsterdam",): 1.0}),
    ("Filter", {("Amsterdam",): 1.0, ("Oslo",): 2.0}),  # not "filter": counts as "extend"
    ("extend", {("Amsterdam",): 1.0, ("Oslo",): 2.0}),
    ("whatever", {("Amsterdam",): 1.0, ("Oslo",): 2.0}),
])
def test_extend_type_is_matched_case_sensitively(api, el, extend_type, rows, write):
    write({"c": ["Amsterdam", "Oslo"], "Demand": [1.0, 2.0]}, extendType=extend_type)
    assert values(api, el, "Demand", "Cities") == rows


def test_mapping_renames_columns_and_may_be_any_pairs(api, el, write):
    write({"town": ["Paris"], "d": [4.0]}, mapping={"town": "c", "d": "Demand"})
    write({"town": ["Berlin"], "d": [3.0]}, mapping=[("town", "c"), ("d", "Demand")], update=True)
    assert values(api, el, "Demand", "Cities") == {("Paris",): 4.0, ("Berlin",): 3.0}


def test_add_values_dataframe_arrow_writes_every_column_once_one_stands_for_the_name(api, el):
    api.add_values_dataframe_arrow("Stock", pa.table({"c": ["Paris"], "p": ["p2"], "x": [9], "Flow": [0.5]}),
                                   {"mapping": {"x": "Stock"}})
    assert values(api, el, "Stock", "Cities", "Products") == {("Paris", "p2"): 9}
    assert values(api, el, "Flow", "Cities", "Products") == {("Paris", "p2"): 0.5}
    with raises("[add_values_dataframe_arrow] Identifier Demand not present in dataframe"):
        api.add_values_dataframe_arrow("Demand", pa.table({"c": ["Paris"], "Stock": [1], "p": ["p1"]}), {})
    assert values(api, el, "Stock", "Cities", "Products") == {("Paris", "p2"): 9}


@pytest.mark.parametrize("operation", ["multi_add_values_dataframe_arrow", "add_values_dataframe_arrow"])
def test_the_table_argument_must_be_a_pyarrow_table(api, operation):
    args = ("Demand",) if operation.startswith("add") else ()
    with raises(f"[{operation}] Argument is not a pyarrow.Table (got dict)"):
        getattr(api, operation)(*args, {"c": ["Paris"]}, {})


# ---- index cells ----------------------------------------------------------------------------------

def test_index_columns_may_stand_anywhere_and_in_any_order(api, el, write):
    write({"Stock": [1, 2], "p": ["p3", "p1"], "Flow": [0.5, 1.5], "c": ["Berlin", "Paris"]})
    assert values(api, el, "Stock", "Cities", "Products") == {("Berlin", "p3"): 1, ("Paris", "p1"): 2}
    assert values(api, el, "Flow", "Cities", "Products") == {("Berlin", "p3"): 0.5, ("Paris", "p1"): 1.5}


@pytest.mark.parametrize("column", [
    pa.array(["1", None, "", " 7 "]),          # null and empty texts skip the row; names are trimmed
    pa.array([1, None, 3, 7], pa.int32()),      # an integer cell is the element of its decimal text
    pa.array([1, 3, 3, 7], pa.int64()),
])
def test_index_cells_from_text_and_integers(api, el, column, write):
    if column.null_count and column.type != pa.string():
        with raises("[getElementFromRow] Error reading integer element from row 1 of column 'n': the cell is null"):
            write({"n": column, "OnNumbers": [1.0, 2.0, 3.0, 4.0]}, extendType="filter")
        return
    write({"n": column, "OnNumbers": [1.0, 2.0, 3.0, 4.0]}, extendType="filter")
    assert values(api, el, "OnNumbers", "Numbers") == {("1",): 1.0, ("7",): 4.0}


ELEMENT_MODES = [
    # index, set, cell, mode, message (None: no failure), whether the row is written
    ("c", "Cities", "Oslo", "extend", None, True),
    ("c", "Cities", "Oslo", "filter", None, False),
    ("c", "Cities", "Oslo", "error", "Element 'Oslo' not found in set Cities", False),
    ("f", "Fixed", "d", "extend", "Element 'd' cannot be added to read-only set Fixed", False),
    ("f", "Fixed", "d", "filter", None, False),
    ("f", "Fixed", "d", "error", "Element 'd' cannot be added to read-only set Fixed", False),
] + [
    ("n", "Numbers", pa.array([9], width), mode, message, written)
    for width in (pa.int32(), pa.int64())
    for mode, message, written in [("extend", None, True), ("filter", None, False),
                                   ("error", "Integer '9' not found in set Numbers", False)]
]
VALUE_OF = {"c": "Demand", "f": "OnFixed", "n": "OnNumbers"}


@pytest.mark.parametrize("index, set_name, cell, mode, message, written", ELEMENT_MODES)
def test_element_modes(api, el, standin, index, set_name, cell, mode, message, written, write):
    column = cell if isinstance(cell, pa.Array) else pa.array([cell])
    name = str(column[0])
    table = {index: column, VALUE_OF[index]: [5.0]}
    standin.log()
    if message:
        with raises(message):
            write(table, extendType=mode)
    else:
        write(table, extendType=mode)
    assert (name in api.get_set_values(set_name)) == written
    if written:
        assert values(api, el, VALUE_OF[index], set_name)[(name,)] == 5.0
    if index == "f":  # a read-only set is only ever looked up
        assert not standin.calls("VelmoSetElementNumberW")


@pytest.mark.parametrize("index, cell, message", [
    ("t", datetime(2025, 3, 5), "Date '2025-03-05 00:00:00' not found in calendar Days"),
    ("w", datetime(2024, 1, 6), "Date '2024-01-06 00:00:00' not found in calendar WorkDays"),
])
@pytest.mark.parametrize("mode", ["extend", "filter", "error"])
def test_dates_are_never_added_and_resolve_against_subsets(api, el, index, cell, message, mode, write):
    identifier = {"t": "OnDays", "w": "OnWorkDays"}[index]
    set_name = {"t": "Days", "w": "WorkDays"}[index]
    table = {index: pa.array([datetime(2024, 1, 2), cell], pa.timestamp("ms")), identifier: [1.0, 2.0]}
    if mode == "filter":
        write(table, extendType=mode)
        assert values(api, el, identifier, set_name) == {("2024-01-02",): 1.0}
    else:
        with raises(message):
            write(table, extendType=mode)
    assert len(api.get_set_values(set_name)) == {"t": 366, "w": 2}[index]


@pytest.mark.parametrize("column", [
    pa.array([datetime(2024, 1, 3, 12)], pa.timestamp("s")),
    pa.array([datetime(2024, 1, 3)], pa.date32()),
    pa.array([datetime(2024, 1, 3, 0, 0, 59)], pa.timestamp("ns")),
])
def test_date_index_cells_of_every_time_type(api, el, column, write):
    write({"t": column, "OnDays": [3.0]})
    assert values(api, el, "OnDays", "Days") == {("2024-01-03",): 3.0}


@pytest.mark.parametrize("unit", ["s", "ms", "us", "ns"])
def test_date_index_cells_repeated_in_runs_across_chunks_name_their_days(api, el, unit, write):
    # A sorted column repeats its times: runs within a chunk and across a chunk's end, and a later
    # time of the same day, each resolve to the day.
    day2, noon2, day3 = datetime(2024, 1, 2), datetime(2024, 1, 2, 12), datetime(2024, 1, 3)
    times = pa.chunked_array([[day2, day2, noon2], [noon2, day3], [], [day3, day3]], pa.timestamp(unit))
    write({"t": times, "OnDays": [1.0, 1.0, 1.0, 1.0, 3.0, 3.0, 3.0]})
    assert values(api, el, "OnDays", "Days") == {("2024-01-02",): 1.0, ("2024-01-03",): 3.0}


def test_a_date_column_over_an_index_that_is_no_calendar_is_refused_before_emptying(api, el, write):
    with raises("[copyDataframeToVelmo] Column 'c' holds dates, but index 'c' is not a calendar index"):
        write({"c": pa.array([datetime(2024, 1, 3)], pa.timestamp("ms")), "Demand": [1.0]})
    assert values(api, el, "Demand", "Cities") == {("Amsterdam",): 10.0, ("Berlin",): 20.0}


@pytest.mark.parametrize("column, shown", [
    (pa.array([1.5]), "double"),
    (pa.array([True]), "bool"),
    (pa.array([None], pa.null()), "null"),
    (pa.array(["Paris"]).dictionary_encode(), "dictionary<values=string, indices=int32, ordered=0>"),
    (pa.array(["Paris"], pa.string_view()), "string_view"),
    (pa.array([b"Paris"]), "binary"),
])
def test_index_columns_that_cannot_give_elements_are_refused_before_emptying(api, el, column, shown, write):
    with raises(f"[copyDataframeToVelmo] Index column 'c' of type {shown} cannot name elements"):
        write({"c": column, "Demand": [1.0]})
    assert values(api, el, "Demand", "Cities") == {("Amsterdam",): 10.0, ("Berlin",): 20.0}


@pytest.mark.parametrize("mode", ["extend", "filter"])
def test_an_element_name_with_a_nul_is_refused_naming_row_and_column_or_skipped(api, el, mode, write):
    table = {"town": ["Paris", "Ro\0me", "Berlin"], "Demand": [1.0, 2.0, 3.0], "HubOf": ["Paris", "Paris", "Ro\0me"]}
    with raises("[getElementFromRow] Element in row 1 of column 'town' contains a NUL character"):
        write(table, mapping={"town": "c"}, extendType=mode)
    # Under "skip" the index cell drops its row, the element value cell only itself.
    write(table, mapping={"town": "c"}, extendType=mode, validationType="skip")
    assert values(api, el, "Demand", "Cities") == {("Paris",): 1.0, ("Berlin",): 3.0}
    assert values(api, el, "HubOf", "Cities", name_of="Cities") == {("Paris",): "Paris"}
    assert not any(name.startswith("Ro") for name in api.get_set_values("Cities"))


# ---- value cells ----------------------------------------------------------------------------------

@pytest.mark.parametrize("identifier, cells, kept", [
    ("Label", ["ok", "cut\0here"], "ok"),
    ("Count", ["12", "12\0999"], 12),   # a number is the whole text, not what comes before a NUL
    ("Demand", ["1.5", "2\0"], 1.5),
])
def test_a_value_text_with_a_nul_is_refused_or_skipped(api, el, identifier, cells, kept, write):
    table = {"c": ["Amsterdam", "Berlin"], identifier: cells}
    with raises(f"[getValueFromRow] The text in row 1 of column '{identifier}' contains a NUL character"):
        write(table)
    write(table, validationType="skip")
    assert values(api, el, identifier, "Cities") == {("Amsterdam",): kept}


def test_null_value_cells_write_nothing_for_their_identifier_only(api, el, write):
    write({"c": ["Amsterdam", "Berlin"], "Demand": [None, 2.0], "Count": [1, None],
                "Label": ["x", None]})
    assert values(api, el, "Demand", "Cities") == {("Berlin",): 2.0}
    assert values(api, el, "Count", "Cities") == {("Amsterdam",): 1}
    assert values(api, el, "Label", "Cities") == {("Amsterdam",): "x"}


@pytest.mark.parametrize("identifier, column, expected", [
    ("Count", pa.array([2.5, -2.5, 0.49999999999999994]), [3, -3, 0]),   # halves away from zero
    ("Count", pa.array([2147483647, -2147483648, 0], pa.int64()), [2147483647, -2147483648, 0]),
    ("Count", pa.array([True, False, True]), [1, 0, 1]),
    ("Count", pa.array(["12", " 7", "0"]), [12, 7, 0]),
    ("Demand", pa.array([7, -1, 0], pa.int16()), [7.0, -1.0, 0.0]),
    ("Demand", pa.array(["1e3", "2.5", "0"]), [1000.0, 2.5, 0.0]),
    ("Label", pa.array([1.5, 1e20, 0.0]), ["1.5", "1e+20", "0"]),
    ("Label", pa.array([12, -3, 0], pa.int64()), ["12", "-3", "0"]),
    ("Label", pa.array([True, False, True]), ["1", "0", "1"]),
    ("Label", pa.array(["é日本", "a b", "x" * 2000]), ["é日本", "a b", "x" * 2000]),  # whole, however long
    ("Label", pa.array([datetime(2024, 1, 1, 0, 0, 1)] * 3, pa.timestamp("ms")), ["1704067201"] * 3),
    ("Count", pa.array([datetime(2024, 1, 1, 0, 0, 1)] * 3, pa.timestamp("ms")), [1704067201] * 3),
    # Columns of several chunks, some empty: each cell is written as it stands.
    ("Label", pa.chunked_array([["canal"], ["Spree"], [], ["Seine"]]), ["canal", "Spree", "Seine"]),
    ("Label", pa.chunked_array([[12], [], [-3, 4]], pa.int64()), ["12", "-3", "4"]),
    ("Label", pa.chunked_array([[1.5], [2.5, 1e20]]), ["1.5", "2.5", "1e+20"]),
    ("Label", pa.chunked_array([[False], [True], [True]]), ["0", "1", "1"]),
    ("Label", pa.chunked_array([[datetime(2024, 1, 1, 0, 0, 1)], [datetime(2024, 1, 1, 0, 0, 2)] * 2],
                               pa.timestamp("ms")), ["1704067201", "1704067202", "1704067202"]),
    ("Label", pa.chunked_array([pa.array(["a", "b", "c"], pa.large_string())[1:], ["d"]]), ["b", "c", "d"]),
    ("Count", pa.chunked_array([["12"], [], [" 7", "1"]]), [12, 7, 1]),
    ("Demand", pa.chunked_array([["1e3"], ["2.5", "0.5"]]), [1000.0, 2.5, 0.5]),
    ("Count", pa.chunked_array([[2.5], [-2.5, 3.0]]), [3, -3, 3]),
])
def test_value_conversions_by_storage_kind(api, el, identifier, column, expected, write):
    write({"c": ["Amsterdam", "Berlin", "Paris"], identifier: column})
    got = values(api, el, identifier, "Cities")
    want = {(c,): v for c, v in zip(["Amsterdam", "Berlin", "Paris"], expected) if v not in (0, 0.0, "")}
    assert {k: v for k, v in got.items() if v not in (0, 0.0, "")} == want


@pytest.mark.parametrize("column, shown", [
    (pa.array([1.0, 2147483648.0]), "2147483648"),
    (pa.array([1.0, float("nan")]), "nan"),
    (pa.array([1.0, float("-inf")]), "-inf"),
    (pa.array([1, -2147483649], pa.int64()), "-2147483649"),
    (pa.array([1, 2**64 - 1], pa.uint64()), "18446744073709551615"),
])
def test_values_an_integer_identifier_cannot_hold_are_refused_or_skipped(api, el, column, shown, write):
    table = {"c": ["Amsterdam", "Berlin"], "Count": column}
    message = f"[getValueFromRow] Value {shown} in row 1 does not fit the integer identifier 'Count'"
    if column.type == pa.uint64():  # from 2^63 up, a cell is past every signed 64-bit number
        message = f"[getValueFromRow] Value {shown} in row 1 of column 'Count' is past the largest signed 64-bit integer"
    with raises(message):
        write(table)
    write(table, validationType="skip")
    assert values(api, el, "Count", "Cities") == {("Amsterdam",): 1}


def test_element_parameters_take_names_integers_and_dates(api, el, write):
    write({"c": ["Amsterdam", "Berlin"], "HubOf": ["Paris", None],
                "DayOf": pa.array([datetime(2024, 1, 3), None], pa.timestamp("ms"))})
    assert values(api, el, "HubOf", "Cities", name_of="Cities") == {("Amsterdam",): "Paris"}
    assert values(api, el, "DayOf", "Cities", name_of="WorkDays") == {("Amsterdam",): "2024-01-03"}
    with raises("Element 'z' cannot be added to read-only set Fixed"):
        write({"c": ["Amsterdam"], "FixedOf": ["z"]})


def test_value_texts_that_clean_to_one_new_name_make_one_element_and_keep_their_rows(api, el, standin, write):
    # Values do not merge rows: both name the one element the cleaning makes, created once.
    standin.log()
    write({"c": pa.chunked_array([["Amsterdam"], [], ["Berlin"]]), "HubOf": pa.chunked_array([[" Oslo"], ["Oslo"]])})
    assert len(standin.calls("VelmoSetElementNumberW")) == 2  # looked up, then made: once for both texts
    assert values(api, el, "HubOf", "Cities", name_of="Cities") == {("Amsterdam",): "Oslo", ("Berlin",): "Oslo"}


def built(how, parts):
    """One table of the one-row tables `parts`, put together as a user would."""
    if how == "concat_tables":
        return pa.concat_tables(parts)
    if how == "from_batches":
        return pa.Table.from_batches([batch for part in parts for batch in part.to_batches()])
    if how == "slice":  # every column an offset into longer arrays
        return pa.concat_tables([parts[-1], *parts]).combine_chunks().slice(1)
    sink = pa.BufferOutputStream()  # a file of one row group per row
    pq.write_table(pa.concat_tables(parts), sink, row_group_size=1)
    return pq.read_table(pa.BufferReader(sink.getvalue()))


@pytest.mark.parametrize("how", ["concat_tables", "from_batches", "slice", "parquet row groups"])
def test_tables_put_together_from_parts_are_written_row_by_row(api, el, how, write):
    rows = [("Amsterdam", "canal", 1, 1.5, "Paris"), ("Berlin", "Spree", 2, 2.5, "Oslo"),
            ("Paris", "Seine", 3, 3.5, "Berlin")]
    parts = [pa.table({"c": [c], "Label": [text], "Count": [n], "Demand": [d], "HubOf": [hub]})
             for c, text, n, d, hub in rows]
    write(built(how, parts))
    assert el.stored("Label", "Cities") == {(c,): text for c, text, *_ in rows}
    assert el.stored("Count", "Cities") == {(c,): n for c, _, n, *_ in rows}
    assert el.stored("Demand", "Cities") == {(c,): d for c, _, _, d, _ in rows}
    assert el.stored("HubOf", "Cities", range_set="Cities") == {(c,): hub for c, *_, hub in rows}


UNWRITABLE_VALUE_COLUMNS = [
    # identifier, column, failure with reporting on
    ("Demand", pa.array([1], pa.decimal128(5, 2)),
     "[copyDataframeToVelmo] Column 'Demand' of type decimal128(5, 2) cannot be written to identifier 'Demand'"),
    ("Demand", pa.array([1.5]).dictionary_encode(), "[copyDataframeToVelmo] Column 'Demand' of type "
     "dictionary<values=double, indices=int32, ordered=0> cannot be written to identifier 'Demand'"),
    ("HubOf", pa.array([True]), "[copyDataframeToVelmo] Column 'HubOf' of type bool cannot name elements of identifier 'HubOf'"),
    ("HubOf", pa.array([1.5]), "[copyDataframeToVelmo] Column 'HubOf' of type double cannot name elements of identifier 'HubOf'"),
    ("HubOf", pa.array([datetime(2024, 1, 3)], pa.timestamp("ms")),
     "[copyDataframeToVelmo] Column 'HubOf' holds dates, but the range Cities of identifier 'HubOf' is not a calendar"),
]


@pytest.mark.parametrize("identifier, column, message", UNWRITABLE_VALUE_COLUMNS)
def test_value_columns_that_cannot_be_written(api, el, identifier, column, message, write):
    """Refused before anything is emptied; left out entirely under "skip"; a table without rows
    reads no cell, so there the column only empties its identifier."""
    write({"c": ["Amsterdam"], "HubOf": ["Berlin"], "Demand": [1.0], "Count": [1]})

    def state():
        written = values(api, el, identifier, "Cities", name_of="Cities" if identifier == "HubOf" else None)
        return written, values(api, el, "Count", "Cities")
    before = state()
    table = {"c": ["Paris"], identifier: column, "Count": [2]}
    with raises(message):
        write(table)
    assert state() == before
    write(table, validationType="skip")
    assert state() == (before[0], {("Paris",): 2})
    write({"c": pa.array([], pa.string()), identifier: column[:0], "Count": pa.array([], pa.int64())})
    assert state() == ({}, {})


def test_a_scalar_element_parameter_in_extend_mode_gets_its_new_element(api, el, write):
    write({"Capital": ["Rome"]})
    assert "Rome" in api.get_set_values("Cities")
    assert values(api, el, "Capital", name_of="Cities") == {(): "Rome"}


def test_sets_are_never_value_columns(api, el, write):
    with raises("[createColumnMapping] Invalid identifier type 1 for identifier 'Cities'"):
        write({"c": ["Oslo"], "Demand": [1.0], "Cities": ["x"]})
    # "skip": the set column and a column of Arrow's null type are left out entirely.
    write({"c": ["Oslo"], "Demand": [1.0], "Cities": ["x"], "Count": pa.nulls(1)}, validationType="skip")
    assert values(api, el, "Demand", "Cities")[("Oslo",)] == 1.0
    assert "x" not in api.get_set_values("Cities")
    assert values(api, el, "Count", "Cities") == {}


def test_a_value_column_must_span_the_index_columns(api, el, write):
    with raises("[getSharedIndexDomain] Identifier 'Rate' has different index domain than the first identifier"):
        write({"c": ["Paris"], "Demand": [1.0], "Rate": [2.0]})
    assert values(api, el, "Demand", "Cities") == {("Amsterdam",): 10.0, ("Berlin",): 20.0}


def test_scalars_take_their_value_and_report_a_refusal(api, el, standin, write):
    write({"Rate": [0.5], "Total": [3]})
    assert api.get_value("Rate", velmopy_cpp.int_vector()) == 0.5
    standin.inject_failure("VelmoValueAssignW", 1, 0, "")
    with raises("[copyDataframeToVelmo] Failed to assign value on row 0 to identifier 'Rate': injected failure in "
                "VelmoValueAssignW (error 499); identifier 'Rate' was emptied"):
        write({"Rate": [0.75]})
    standin.inject_failure("VelmoValueAssignW", 1, 0, "")
    write({"Rate": [0.75], "Total": [4]}, validationType="skip")
    assert api.get_value("Total", velmopy_cpp.int_vector()) == 4


# ---- engine failures ------------------------------------------------------------------------------

@pytest.mark.parametrize("identifier, cells", [("Demand", [1.0, 2.0]), ("Label", ["first", "second"])])
def test_a_refused_batch_raises_and_under_skip_only_its_refused_rows_are_dropped(api, el, standin, write,
                                                                                   identifier, cells):
    standin.inject_failure("VelmoValueAssignMultiW", 1, 0, "no room")
    with raises(f"[copyDataframeToVelmo] Failed to assign values to identifier '{identifier}': no room (error 499); "
                f"identifier '{identifier}' was emptied and holds only the rows written before the refusal"):
        write({"c": ["Amsterdam", "Berlin"], identifier: cells})
    # The whole batch is refused, then its second row alone on the hand-over row by row; the first
    # row goes over whole (a text too: the batch's texts outlive its refusal).
    standin.inject_failure("VelmoValueAssignMultiW", 1, 0, "")
    standin.inject_failure("VelmoValueAssignMultiW", 3, 0, "")
    write({"c": ["Amsterdam", "Berlin"], identifier: cells}, validationType="skip")
    assert values(api, el, identifier, "Cities") == {("Amsterdam",): cells[0]}


def test_a_refused_set_addition_raises(api, el, standin, write):
    standin.inject_failure("VelmoSetAddElementRecursiveMulti", 1, 0, "set full")
    with raises("[copyDataframeToVelmo] Failed to assign values to identifier 'c': set full (error 499)"):
        write({"c": ["Oslo"], "Demand": [1.0]})


def test_a_refused_emptying_raises_naming_the_identifier_before_any_value_is_written(api, el, standin, write):
    standin.inject_failure("VelmoIdentifierEmpty", 1, 377, "locked")
    standin.log()
    with pytest.raises(VelmoException) as raised:
        write({"c": ["Paris"], "Demand": [1.0]})
    assert raised.value.args == ("[copyDataframeToVelmo] Failed to empty identifier 'Demand': locked (error 377)", 377)
    assert not standin.calls("VelmoSetElementNumberW")
    assert values(api, el, "Demand", "Cities") == {("Amsterdam",): 10.0, ("Berlin",): 20.0}


def test_an_element_the_engine_refuses_to_create_raises_unless_skipping(api, el, standin, write):
    standin.inject_failure("VelmoSetElementNumberW", 1, 0, "no new elements")
    with raises("[getElementFromRow] Element 'Oslo' could not be added to set Cities: no new elements (error 499)"):
        write({"c": ["Oslo", "Paris"], "Demand": [1.0, 2.0]})
    standin.inject_failure("VelmoSetElementNumberW", 1, 0, "")
    write({"c": ["Oslo", "Paris"], "Demand": [1.0, 2.0]}, validationType="skip")
    assert values(api, el, "Demand", "Cities") == {("Paris",): 2.0}


# Home and Work range over Cities: their columns look each name up once, through the one handler of
# Cities they share (the index column c has a handler of its own), over several chunks, an empty
# one among them, of a sliced table; a new name both give is made once and reaches both.
CITY_NAMES = [f"c{i:02d}" for i in range(40)]
TWO_RANGES = {"name": "M", "type": "section", "children": [
    {"name": "Cities", "type": "set", "elements": CITY_NAMES},
    {"name": "c", "type": "index", "set": "Cities"},
    {"name": "Home", "type": "element_parameter", "index": ["c"], "range": "Cities"},
    {"name": "Work", "type": "element_parameter", "index": ["c"], "range": "Cities"}]}


@pytest.fixture
def two_ranges(standin, model_file):
    yield from walked_connection(standin, model_file(TWO_RANGES))


@pytest.mark.parametrize("extend", ["filter", "extend"])
def test_columns_of_one_range_set_look_each_name_up_once(two_ranges, standin, extend):
    home = [CITY_NAMES[i * 7 % 40] for i in range(40)] + ["Lima"]
    work = [CITY_NAMES[i * 11 % 40] for i in range(40)] + ["Lima"]
    columns = {"c": ["x"] + CITY_NAMES + ["c00"], "Home": ["x"] + home, "Work": ["x"] + work}
    table = pa.table({name: pa.chunked_array([cells[:16], [], cells[16:]]) for name, cells in columns.items()})
    standin.log()
    two_ranges.multi_add_values_dataframe_arrow(table.slice(1), {"extendType": extend})
    looked_up = [call.text for call in standin.calls("VelmoSetNameToElementW")]
    made = [call.text for call in standin.calls("VelmoSetElementNumberW")]
    standin.log(enable=False)
    # Lima, no element yet, is asked for by each column that names it.
    assert sorted(looked_up) == sorted(CITY_NAMES * 2 + ["Lima"] * 2)
    assert made == (["Lima", "Lima"] if extend == "extend" else [])
    # c00's second row names Lima: under "filter" its cells are dropped and the first row's stay.
    last = ("Lima", "Lima") if extend == "extend" else (home[0], work[0])
    expected = {c: (h, w) for c, h, w in zip(CITY_NAMES, home, work)} | {"c00": last}
    got_home, got_work = two_ranges.get_values("Home"), two_ranges.get_values("Work")
    assert {c: (got_home.get(c), got_work.get(c)) for c in CITY_NAMES} == expected


# An error that cannot be read says nothing about the name: "skip" drops only what the engine refused
# with an error of its own, and this refuses the call. Oslo is no element: its look-up fails, and then
# its creation, which the engine is made to fail; `unread` is the step whose error cannot be read.
@pytest.mark.parametrize("table", [
    {"c": ["Oslo", "Paris"], "Demand": [1.0, 2.0]},
    {"c": ["Amsterdam", "Berlin"], "HubOf": ["Amsterdam", "Oslo"]},
], ids=["index column", "element value column"])
@pytest.mark.parametrize("unread, made, refusal", [
    (1, [], "Element 'Oslo' could not be looked up in set Cities"),
    (2, ["Oslo"], "Element 'Oslo' could not be added to set Cities"),
], ids=["look-up", "creation"])
@pytest.mark.parametrize("options", [{}, {"validationType": "skip"}], ids=["error", "skip"])
def test_a_look_up_or_creation_whose_error_cannot_be_read_raises_changing_nothing(api, el, standin, write, table,
                                                                                  unread, made, refusal, options):
    before = snapshot(api, el)
    standin.inject_failure("VelmoSetElementNumberW", 1, 377, "index lost")
    standin.inject_failure("VelmoAPILastErrorW", unread)
    standin.log()
    with raises(f"[getElementFromRow] {refusal}: the engine's error could not be read"):
        write(table, **options)
    assert [call.text for call in standin.calls("VelmoSetElementNumberW")] == made
    standin.log(enable=False)
    assert snapshot(api, el) == before


def test_a_failing_date_look_up_raises(api, standin, write):
    standin.inject_failure("VelmoSetDateToElement", 1, 0, "calendar broken")
    with pytest.raises(VelmoException, match="calendar broken"):
        write({"t": pa.array([datetime(2024, 1, 3)], pa.timestamp("ms")), "OnDays": [1.0]})


def day_of_table():
    return pa.table({"c": ["Paris", "Oslo"],
                     "DayOf": pa.array([datetime(2024, 1, 3), datetime(2024, 1, 2)], pa.timestamp("ms"))})


# A failure of a reader that a write or a read uses (of the column's identifier or of its range) is
# named by the operation and the column's identifier, keeping the engine's code and text.
@pytest.mark.parametrize("operation, call", [
    ("multi_add_values_dataframe_arrow", lambda api: api.multi_add_values_dataframe_arrow(day_of_table(), {})),
    ("add_values_dataframe_arrow", lambda api: api.add_values_dataframe_arrow("DayOf", day_of_table(), {})),
    ("add_values", lambda api: api.add_values("DayOf", {"Paris": datetime(2024, 1, 3)}, {})),
    ("get_values", lambda api: api.get_values("DayOf")),
    ("get_values_dataframe_arrow", lambda api: api.get_values_dataframe_arrow("DayOf", [])),
])
@pytest.mark.parametrize("function, nth, kind, failure", [
    ("VelmoAttributeRootDomain", 2, VelmoException,
     "Failed to read the calendar of identifier 'WorkDays': refused (error 444)"),
    ("VelmoAttributeElementRange", 1, VelmoException,
     "Failed to read the range set of identifier 'DayOf': refused (error 444)"),
    ("VelmoValueResetHandle", 3, VelmoException, "Failed to start reading identifier 'WorkDays': refused (error 444)"),
    ("VelmoAttributeSlicing", 3, VelmoPyException, "Failed to read the attributes of identifier 'WorkDays': refused"),
])
def test_a_readers_failure_is_named_by_the_operation_and_the_column_identifier(api, el, standin, operation, call,
                                                                               function, nth, kind, failure):
    before, handles = snapshot(api, el), standin.live()
    standin.inject_failure(function, nth, 444, "refused")
    with raises(f"[{operation}] identifier 'DayOf': {failure}", kind) as raised:
        call(api)
    assert raised.value.code == (444 if kind is VelmoException else 100)
    standin.clear_failures()
    assert standin.live() == handles
    assert snapshot(api, el) == before


def test_a_connection_whose_engine_is_not_the_current_one_is_refused(tmp_path):
    import shutil
    from conftest import run_script
    for name in ("libvelmo3.so", "libSignalHub.so"):
        shutil.copy(STANDIN_DIR / name, tmp_path / name)
    result = run_script(f"""
        import pyarrow as pa, velmopy_cpp
        first = velmopy_cpp.VelmoAPI({str(STANDIN_DIR)!r}, {str(MODEL)!r}, None, False)
        same = velmopy_cpp.VelmoAPI({str(STANDIN_DIR)!r}, {str(MODEL)!r}, None, False)
        first.multi_add_values_dataframe_arrow(pa.table({{"Rate": [0.5]}}), {{}})
        other = velmopy_cpp.VelmoAPI({str(tmp_path)!r}, {str(MODEL)!r}, None, False)
        try:
            first.add_values_dataframe_arrow("Rate", pa.table({{"Rate": [0.5]}}), {{}})
        except velmopy_cpp.VelmoPyException as e:
            print(e)
        other.multi_add_values_dataframe_arrow(pa.table({{"Rate": [0.5]}}), {{}})
        print("other ok")
    """)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0].startswith("[add_values_dataframe_arrow] This connection's engine library is not the one")
    assert lines[1] == "other ok"


def test_live_handles_come_back_after_failures_midway(api, standin, write):
    base = standin.live()
    standin.inject_failure("VelmoValueAssignMultiW", 0, 0, "")
    with pytest.raises(VelmoPyException):
        write({"c": ["Amsterdam"] * 3000, "p": ["p1", "p2", "p3"] * 1000, "Flow": [1.0] * 3000})
    assert standin.live() == base


# ---- a refused write changes nothing ------------------------------------------------------------

def snapshot(api, el):
    """Everything the refusals below could touch: the sets and the identifiers over them."""
    return {"sets": [api.get_set_values(s) for s in ("Cities", "Products", "Numbers")],
            "Demand": values(api, el, "Demand", "Cities"), "Count": values(api, el, "Count", "Cities"),
            "Label": values(api, el, "Label", "Cities"), "Flow": values(api, el, "Flow", "Cities", "Products"),
            "OnNumbers": values(api, el, "OnNumbers", "Numbers"),
            "HubOf": values(api, el, "HubOf", "Cities", name_of="Cities")}


def unchecked(*cells, kind=pa.string()):
    """A text column holding the bytes as they are, UTF-8 or not (as one built from its buffers)."""
    binary = pa.large_binary() if kind == pa.large_string() else pa.binary()
    return pa.array(list(cells), binary).cast(kind, safe=False)


REFUSED_TABLES = [
    # a table, options and the refusal; every refusal comes from a cell of the last row
    ({"c": ["Berlin", "Oslo"], "Demand": [5.0, 6.0]}, {"extendType": "error"},
     "Element 'Oslo' not found in set Cities"),
    ({"c": ["Lima", "Oslo"], "Count": ["7", "abc"]}, {},
     "[getValueFromRow] The text 'abc' in row 1 of column 'Count' cannot be written to identifier 'Count': "
     "String value 'abc' contains invalid characters for conversion to int"),
    ({"c": ["Lima", "Oslo"], "Count": ["7", "2147483648"]}, {},
     "[getValueFromRow] The text '2147483648' in row 1 of column 'Count' cannot be written to identifier 'Count': "
     "String value '2147483648' contains invalid characters for conversion to int"),
    ({"c": ["Lima", "Oslo"], "Demand": ["7", "1e-400"]}, {},
     "[getValueFromRow] The text '1e-400' in row 1 of column 'Demand' cannot be written to identifier 'Demand': "
     "String value '1e-400' contains invalid characters for conversion to double"),
    ({"c": ["Lima", "Oslo"], "Demand": pa.array([b"7", b"\xff"], pa.binary()).cast(pa.string(), safe=False)}, {},
     "[getValueFromRow] The text in row 1 of column 'Demand' is not UTF-8"),
    ({"n": pa.array([1, 2**64 - 1], pa.uint64()), "OnNumbers": [1.0, 2.0]}, {},
     "[getElementFromRow] Integer 18446744073709551615 in row 1 of column 'n' is past the largest signed 64-bit integer"),
    ({"c": ["Lima", "Oslo"], "Demand": [1.0, 2.0], "d": [3.0, 4.0]}, {"mapping": {"d": "Demand"}},
     "[copyDataframeToVelmo] Columns 'Demand' and 'd' both stand for identifier 'Demand'"),
    (pa.Table.from_arrays([pa.array(["Lima"]), pa.array([1.0]), pa.array([2.0])], names=["c", "Demand", "Demand"]), {},
     "[copyDataframeToVelmo] The table has two columns named 'Demand'"),
    ({"c": ["Lima", "Oslo"], "Count": pa.array([1, 2**40], pa.int64())}, {},
     "[getValueFromRow] Value 1099511627776 in row 1 does not fit the integer identifier 'Count'"),
    ({"c": ["Lima", "Oslo"], "Label": ["x", "y\0z"]}, {},
     "[getValueFromRow] The text in row 1 of column 'Label' contains a NUL character"),
    ({"c": ["Lima", "Os\0lo"], "Demand": [1.0, 2.0]}, {},
     "[getElementFromRow] Element in row 1 of column 'c' contains a NUL character"),
    ({"c": ["Lima", "Oslo"], "p": ["p9", "p1"], "Flow": [1.0, 2.0], "Demand": [3.0, 4.0], "Count": [1.5, 2**40]}, {},
     None),
    # Texts that are no UTF-8 are refused naming row and column wherever they name elements.
    ({"c": pa.array([b"Lima", b"Os\xfflo"], pa.binary()).cast(pa.string(), safe=False), "Demand": [1.0, 2.0]}, {},
     "[getElementFromRow] Element in row 1 of column 'c' is not UTF-8"),
    ({"c": ["Lima", "Oslo"], "HubOf": pa.array([b"Paris", b"\xc3("], pa.binary()).cast(pa.string(), safe=False)}, {},
     "[getElementFromRow] Element in row 1 of column 'HubOf' is not UTF-8"),
    # A character cut by the end of the text is refused like any other bytes that are no UTF-8: the
    # text before it would name another element or identifier, or be another number.
    ({"c": unchecked(b"Lima", b"Oslo\xc3"), "Demand": [1.0, 2.0]}, {"update": True},
     "[getElementFromRow] Element in row 1 of column 'c' is not UTF-8"),
    ({"c": unchecked(b"Lima", b"Paris\xc3", kind=pa.large_string()), "Demand": [1.0, 2.0]}, {"update": True},
     "[getElementFromRow] Element in row 1 of column 'c' is not UTF-8"),
    ({"c": ["Lima", "Oslo"], "Demand": unchecked(b"7", b"12\xc3")}, {"update": True},
     "[getValueFromRow] The text in row 1 of column 'Demand' is not UTF-8"),
    ({"c": ["Lima", "Oslo"], "Count": unchecked(b"7", b"abc\xc3")}, {"update": True},
     "[getValueFromRow] The text in row 1 of column 'Count' is not UTF-8"),
    ({"c": ["Lima", "Paris"], "HubOf": unchecked(b"Paris", b"Paris\xc3")}, {"update": True},
     "[getElementFromRow] Element in row 1 of column 'HubOf' is not UTF-8"),
    ({"c": ["Lima", "Paris"], "Label": unchecked(b"quai", b"canal\xe2\x82")}, {"update": True},
     "[getValueFromRow] The text in row 1 of column 'Label' is not UTF-8"),
    ({"c": ["Lima", "Paris"], "Label": unchecked(b"quai", b"canal\xc3", kind=pa.large_string())}, {"update": True},
     "[getValueFromRow] The text in row 1 of column 'Label' is not UTF-8"),
    # ...also where the bytes that would complete it begin the next cell, past the end of the view...
    ({"c": unchecked(b"x", b"Lima", b"Oslo\xc3", b"\xa9z")[1:3], "Demand": [1.0, 2.0]}, {"update": True},
     "[getElementFromRow] Element in row 1 of column 'c' is not UTF-8"),
    ({"c": ["Lima", "Paris"], "Label": unchecked(b"quai", b"canal\xc3", b"\xa9")[0:2]}, {"update": True},
     "[getValueFromRow] The text in row 1 of column 'Label' is not UTF-8"),
    # ...and in a later chunk, after an empty one: the row counts over the whole column.
    ({"c": pa.chunked_array([pa.array(["Lima"]), pa.array([], pa.string()), unchecked(b"Oslo", b"Os\xc3")]),
      "Demand": [1.0, 2.0, 3.0]}, {"update": True},
     "[getElementFromRow] Element in row 2 of column 'c' is not UTF-8"),
    (pa.table([pa.array(["Paris"]), pa.array([9.0])],
              schema=pa.schema([pa.field("c", pa.string()), pa.field(b"Demand\xc3", pa.float64())])), {"update": True},
     "[multi_add_values_dataframe_arrow] The name of column 1, 'Demand\\xC3', is not UTF-8"),
    ({"c": ["Paris"], "x": [8.0]}, {"update": True, "mapping": {"x": b"Demand\xc3"}},
     "[multi_add_values_dataframe_arrow] The identifier name 'Demand\\xC3' that \"mapping\" gives for column 'x' is "
     "not UTF-8"),
    # Two new names the cleaning makes one would merge their rows.
    ({"c": ["Lima", "Oslo", " Lima"], "Demand": [1.0, 2.0, 3.0]}, {},
     "[getElementFromRow] The texts 'Lima' in row 0 and ' Lima' in row 2 of column 'c' name one element of set "
     "Cities once their blanks and control characters are cleaned"),
    # A column name that is no UTF-8 (pyarrow takes bytes for one).
    (pa.table([pa.array(["Lima"]), pa.array([1.0])],
              schema=pa.schema([pa.field("c", pa.string()), pa.field(b"Dem\xffand", pa.float64())])), {},
     "[multi_add_values_dataframe_arrow] The name of column 1, 'Dem\\xFFand', is not UTF-8"),
    # ...in any index column, whatever the chunks: the second of two here, the element an existing one.
    ({"c": pa.chunked_array([["Lima"], [], ["Oslo", "Lima"]]), "p": pa.chunked_array([["p1", "p2"], [" p1"]]),
      "Flow": [1.0, 2.0, 3.0]}, {},
     "[getElementFromRow] The texts 'p1' in row 0 and ' p1' in row 2 of column 'p' name one element of set "
     "Products once their blanks and control characters are cleaned"),
    # Times the engine or a date cannot hold, named by row and column; the engine's code is kept.
    ({"t": pa.array([253402300800], pa.timestamp("s")), "OnDays": [1.0]}, {},
     ("[getElementFromRow] Date '10000-01-01 00:00:00' in row 0 of column 't' could not be looked up in calendar "
      "Days: invalid date 10000-01-01 00:00:00 (error 407)", 407)),
    ({"t": pa.array([2**62], pa.timestamp("s")), "OnDays": [1.0]}, {},
     "[getElementFromRow] Error reading datetime element from row 0 of column 't': its time lies beyond the years a "
     "date can hold"),
]


@pytest.mark.parametrize("table, options, message", REFUSED_TABLES)
def test_a_refused_table_changes_no_set_and_no_identifier(api, el, table, options, message):
    before = snapshot(api, el)
    with pytest.raises((VelmoException, VelmoPyException)) as raised:
        api.multi_add_values_dataframe_arrow(table if isinstance(table, pa.Table) else pa.table(table), options)
    # A message alone is the module's own refusal (code 100); with a code, the engine's.
    message, code = message if isinstance(message, tuple) else (message, 100)
    if message:
        assert raised.value.args == (message, code)
    assert snapshot(api, el) == before


# The roads by which a cell names an element, under "filter": each write names Paris first and
# Oslo, no element, last; `nth` is the engine's look-up of Paris. `after` is the identifier's
# values once the write went through.
FILTERED_WRITES = [
    pytest.param(1, lambda api: api.multi_add_values_dataframe_arrow(
        pa.table({"c": ["Paris", "Berlin", "Oslo"], "Demand": [5.0, 6.0, 7.0]}), {"extendType": "filter"}),
        "Demand", {("Paris",): 5.0, ("Berlin",): 6.0}, id="index column"),
    pytest.param(1, lambda api: api.add_values("Demand", {"Paris": 5.0, "Berlin": 6.0, "Oslo": 7.0},
                                               {"extendType": "filter"}),
                 "Demand", {("Paris",): 5.0, ("Berlin",): 6.0}, id="dict key"),
    pytest.param(2, lambda api: api.multi_add_values_dataframe_arrow(
        pa.table({"c": ["Berlin", "Amsterdam", "Paris"], "HubOf": ["Paris", "Berlin", "Oslo"]}),
        {"extendType": "filter"}),
        "HubOf", {("Berlin",): "Paris", ("Amsterdam",): "Berlin"}, id="element value column"),
]


@pytest.mark.parametrize("nth, call, identifier, after", FILTERED_WRITES)
@pytest.mark.parametrize("error_read, reason", [(True, "index lost (error 377)"),
                                                (False, "the engine's error could not be read")],
                         ids=["engine error", "engine error unread"])
def test_under_filter_only_a_missing_element_filters(api, el, standin, nth, call, identifier, after, error_read,
                                                     reason):
    before, handles = snapshot(api, el), standin.live()
    standin.inject_failure("VelmoSetNameToElementW", call=nth, code=377, text="index lost")
    if not error_read:
        standin.inject_failure("VelmoAPILastErrorW")
    with raises(f"[getElementFromRow] Element 'Paris' could not be looked up in set Cities: {reason}"):
        call(api)
    standin.clear_failures()
    assert standin.live() == handles
    assert snapshot(api, el) == before
    call(api)
    assert snapshot(api, el)[identifier] == after


@pytest.mark.parametrize("key", ["udpate", "extendtype", 3])
@pytest.mark.parametrize("call", [
    lambda api, options: api.multi_add_values_dataframe_arrow(pa.table({"c": ["Paris"], "Demand": [1.0]}), options),
    lambda api, options: api.add_values_dataframe_arrow("Demand", pa.table({"c": ["Paris"], "Demand": [1.0]}), options),
    lambda api, options: api.add_values("Demand", {"Paris": 1.0}, options),
])
def test_an_unknown_option_warns_naming_it_and_is_ignored(api, el, key, call):
    with pytest.warns(UserWarning, match=re.escape(f"Unknown option {key!r} is ignored")):
        call(api, {key: True})
    assert values(api, el, "Demand", "Cities") == {("Paris",): 1.0}


# ---- texts of some megabytes ----------------------------------------------------------------------

# More text than one write batch holds (1,048,576 characters): in many rows of a few thousand
# characters, and in a few rows of hundreds of thousands.
MANY_TEXTS = {f"r{i:04d}": f"{i:04d}" + "abcé"[i % 4] * 1996 for i in range(1000)}
LONG_TEXTS = {"Paris": "x" * 600_000, "Berlin": "y" * 600_000}


def text_table(texts, batch_rows=None):
    table = pa.table({"c": list(texts), "Label": list(texts.values())})
    return pa.Table.from_batches(table.to_batches(max_chunksize=batch_rows)) if batch_rows else table


TEXT_WRITES = {
    "multi_add_values_dataframe_arrow": lambda api, texts, options:
        api.multi_add_values_dataframe_arrow(text_table(texts), options),
    "add_values_dataframe_arrow": lambda api, texts, options:
        api.add_values_dataframe_arrow("Label", text_table(texts), options),
    "batches of 300 rows": lambda api, texts, options:
        api.multi_add_values_dataframe_arrow(text_table(texts, 300), options),
    "batches of 1 row": lambda api, texts, options:
        api.multi_add_values_dataframe_arrow(text_table(texts, 1), options),
    "large_string columns": lambda api, texts, options: api.multi_add_values_dataframe_arrow(
        text_table(texts).cast(pa.schema([("c", pa.large_string()), ("Label", pa.large_string())])), options),
    "add_values": lambda api, texts, options: api.add_values("Label", texts, options),
}


@pytest.mark.parametrize("texts", [MANY_TEXTS, LONG_TEXTS], ids=["1000 of 2000 characters", "2 of 600000"])
@pytest.mark.parametrize("options", [{}, {"validationType": "skip"}], ids=["error", "skip"])
@pytest.mark.parametrize("how", TEXT_WRITES)
def test_texts_of_some_megabytes_are_written_whole(api, el, how, options, texts):
    TEXT_WRITES[how](api, texts, options)
    got, want = el.stored("Label", "Cities"), {(name,): text for name, text in texts.items()}
    shown = lambda stored: {k: (len(v), v[:8]) for k, v in stored.items()}  # noqa: E731  not megabytes
    assert shown(got) == shown(want)
    assert got == want


LONG = "Straße 日本 \U0001D11E " + "x" * 70_000


# A text is widened straight into the batch the engine is given, whatever identifier holds it: one
# without index positions (assigned at once), one over two indices, one over a calendar index;
# columns of several chunks, an empty one among them, split at other rows in each column.
@pytest.mark.parametrize("identifier, sets, table, want", [
    ("Motto", (), {"Motto": [LONG]}, {(): LONG}),
    ("Note", ("Cities", "Products"),
     {"c": pa.chunked_array([["Amsterdam", "Berlin"], [], ["Paris"]]), "p": pa.chunked_array([["p1"], ["p2", "p3"]]),
      "Note": pa.chunked_array([["é"], [], ["日本 x", LONG]])},
     {("Amsterdam", "p1"): "é", ("Berlin", "p2"): "日本 x", ("Paris", "p3"): LONG}),
    ("DayNote", ("Days",),
     {"t": pa.array([datetime(2024, 1, 2), datetime(2024, 2, 29)], pa.timestamp("ms")), "DayNote": ["a b", LONG]},
     {("2024-01-02",): "a b", ("2024-02-29",): LONG}),
])
def test_texts_reach_identifiers_of_every_shape_whole(api, el, write, identifier, sets, table, want):
    write(table)
    assert el.stored(identifier, *sets) == want


# ---- nothing cut, wrapped or merged ---------------------------------------------------------------

def long_first_cell(length, then):
    """A large string column whose row 0 holds `length` bytes that Arrow only allocates and nobody
    touches (so they take no memory), and whose row 1 holds `then`."""
    data = pa.allocate_buffer(length + len(then))
    memoryview(data).cast("B")[length:] = then
    offsets = pa.array([0, length, length + len(then)], pa.int64()).buffers()[1]
    return pa.LargeStringArray.from_buffers(2, offsets, data)


LONGER = "is longer than the engine takes (2147483646 characters)"


@pytest.mark.parametrize("chunked", [False, True], ids=["one chunk", "behind a chunk and an empty one"])
@pytest.mark.parametrize("length", [2**31 + 100, 2**32 + 7])  # past what an int32 counts; cut to 32 bits: 7
@pytest.mark.parametrize("column, then, message, written", [
    # the column of the long cell, the cell after it, the refusal, and what that cell writes under "skip"
    ("Label", b"quai", "[getValueFromRow] The text in row {row} of column 'Label' " + LONGER, ("Label", "quai")),
    ("Demand", b"7", "[getValueFromRow] The text in row {row} of column 'Demand' " + LONGER, ("Demand", 7.0)),
    ("Count", b"7", "[getValueFromRow] The text in row {row} of column 'Count' " + LONGER, ("Count", 7)),
    ("HubOf", b"Paris", "[getElementFromRow] Element in row {row} of column 'HubOf' " + LONGER, ("HubOf", "Paris")),
    ("c", b"Berlin", "[getElementFromRow] Element in row {row} of column 'c' " + LONGER, ("Demand", 2.0)),
])
def test_a_cell_longer_than_the_engine_takes_is_refused_before_anything_changes(api, el, write, chunked, length,
                                                                               column, then, message, written):
    cells, keys, demand = long_first_cell(length, then), ["Paris", "Berlin"], [1.0, 2.0]
    identifier, value = written
    expected = {("Berlin",): value}
    if chunked:
        # Amsterdam's row in a chunk of its own, then an empty chunk: the long cell is row 1.
        first = b"Amsterdam" if column == "c" else then
        cells = pa.chunked_array([pa.array([first.decode()], pa.large_string()), pa.array([], pa.large_string()), cells])
        keys, demand = ["Amsterdam"] + keys, [0.5] + demand
        expected[("Amsterdam",)] = 0.5 if column == "c" else value
    table = {"c": cells, "Demand": demand} if column == "c" else {"c": keys, column: cells}
    before = snapshot(api, el)
    with raises(message.format(row=1 if chunked else 0)):
        write(table)
    assert snapshot(api, el) == before
    # Under "skip" the long cell's row alone is dropped.
    write(table, validationType="skip", update=True)
    assert snapshot(api, el) == {**before, identifier: {**before[identifier], **expected}}


NAMES_AS_THEY_ARE = ["Amsterdam", " x", "y\t", "Ber\tlin", "Ber\nlin", "n" * 300, "n" * 255 + "m" * 45]


def test_a_read_written_back_changes_nothing(api):
    """Names with blanks, tabs and line ends, names past 255 characters and texts past 1023 are
    read whole, and a write of what was read finds exactly the elements it came from."""
    api.add_set_values("Cities", NAMES_AS_THEY_ARE)
    api.add_values("Demand", {name: float(k) for k, name in enumerate(NAMES_AS_THEY_ARE, 1)}, {})
    api.add_values("Label", {name: "é" * 1500 + name for name in NAMES_AS_THEY_ARE}, {})
    for name in ("Demand", "Label"):
        read = api.get_values(name)
        assert sorted(read) == sorted(NAMES_AS_THEY_ARE)
        table = api.get_values_dataframe_arrow(name, [])
        api.add_values(name, read, {})
        assert api.get_values(name) == read
        api.add_values_dataframe_arrow(name, table, {})
        assert api.get_values(name) == read
    assert api.get_set_values("Cities") == NAMES_AS_THEY_ARE
    assert api.get_values("Label")["Amsterdam"] == "é" * 1500 + "Amsterdam"


def test_a_new_name_the_cleaning_would_cut_is_refused_naming_row_and_column(api, el, write):
    before = api.get_set_values("Cities")
    with raises(f"[getElementFromRow] Element in row 1 of column 'c' is longer than 255 characters and no element "
                "has that name"):
        write({"c": ["Paris", "q" * 256], "Demand": [1.0, 2.0]})
    assert api.get_set_values("Cities") == before
