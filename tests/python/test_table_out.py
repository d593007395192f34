"""Engine to table: get_values_dataframe_arrow lays identifiers out as pyarrow tables."""
from datetime import datetime

import pyarrow as pa
import pytest

from velmopy_cpp import VelmoException, VelmoPyException

D = datetime
MS = pa.timestamp("ms")


# name: (column types, columns); index columns first, in domain order
@pytest.mark.parametrize("name, types, columns", [
    ("Rate", [pa.float64()], {"Rate": [0.25]}),
    ("Count", [pa.int32()], {"Count": [7]}),
    ("Title", [pa.string()], {"Title": ["abc"]}),
    ("Note", [pa.string()], {"Note": [""]}),  # a scalar without value keeps its empty value
    ("Demand", [pa.string(), pa.float64()], {"c": ["Amsterdam", "Berlin"], "Demand": [10.0, 20.0]}),
    ("Flow", [pa.string(), pa.string(), pa.float64()],
     {"c": ["Amsterdam", "Berlin", "Paris"], "p": ["p1", "p2", "p3"], "Flow": [1.5, 2.5, 3.5]}),
    ("Stock", [pa.string(), pa.string(), pa.int32()], {"c": ["Amsterdam", "Paris"], "p": ["p2", "p1"], "Stock": [5, 2]}),
    ("Label", [pa.string(), pa.string()], {"c": ["Amsterdam", "Berlin"], "Label": ["canal", "Spree-Ufer ü"]}),
    ("DailyCount", [MS, pa.int32()],
     {"t": [D(2024, 1, 1), D(2024, 2, 29), D(2024, 12, 31)], "DailyCount": [3, 5, 9]}),
    ("Capital", [pa.string()], {"Capital": ["Paris"]}),
    ("HubOf", [pa.string(), pa.string()], {"c": ["Amsterdam", "Paris"], "HubOf": ["Amsterdam", "Berlin"]}),
    ("StartDay", [MS], {"StartDay": [D(2024, 1, 2)]}),
    ("WorkStart", [pa.string(), MS], {"c": ["Amsterdam", "Berlin"], "WorkStart": [D(2024, 1, 2), D(2024, 1, 4)]}),
    ("Big", [pa.string(), pa.string(), pa.float64()], {"i": [], "j": [], "Big": []}),
])
def test_identifier_as_table(api, same_handles, name, types, columns):
    table = same_handles(api.get_values_dataframe_arrow, name, ["ignored"])
    assert isinstance(table, pa.Table)
    assert table.schema.types == types
    assert table.to_pydict() == columns


def test_calendar_cells_are_utc_milliseconds(api):
    column = api.get_values_dataframe_arrow("DailyCount", []).column("t")
    assert column.type == pa.timestamp("ms") and column.type.tz is None
    assert column.cast(pa.int64()).to_pylist()[:2] == [1704067200000, 1709164800000]


def test_rows_come_in_tuple_order_with_names_repeated(api, standin):
    standin.fill("Big", 2500)  # i0001 x j0001..j1000, i0002 x ..., i0003 x j0001..j0500
    table = api.get_values_dataframe_arrow("Big", [])
    assert table.num_rows == 2500
    assert table.column("i").to_pylist() == ["i0001"] * 1000 + ["i0002"] * 1000 + ["i0003"] * 500
    assert table.column("j").to_pylist()[998:1002] == ["j0999", "j1000", "j0001", "j0002"]
    assert table.column("Big").to_pylist()[:3] == [0.5, 1.5, 2.5]


@pytest.mark.parametrize("name, message", [
    ("Cities", "[createColumnMapping] Invalid identifier type 1 for identifier 'Cities'"),
    ("c", "[createColumnMapping] Index 'c' is not in the index domain of the identifiers"),
])
def test_identifiers_without_values_of_their_own_are_refused(api, same_handles, name, message):
    with pytest.raises(VelmoPyException) as raised:
        same_handles(api.get_values_dataframe_arrow, name, [])
    assert raised.value.args == (message, 100)


# ---- reads the engine refuses raise; only the end of data ends the table ----------------------

# The reads of both surfaces: their refusals begin with the operation the caller asked for.
READS = {"get_values_dataframe_arrow": lambda api, name: api.get_values_dataframe_arrow(name, []),
         "get_values": lambda api, name: api.get_values(name)}


@pytest.mark.parametrize("operation", READS)
@pytest.mark.parametrize("name, function, code", [
    ("Demand", "VelmoValueNextMultiW", 377),
    ("Rate", "VelmoValueRetrieveW", 377),   # a scalar: any failure but "no value"
])
def test_a_refused_read_raises(api, standin, same_handles, operation, name, function, code):
    api.get_identifier_info(name, True)
    standin.inject_failure(function, code=code, text="disk gone")
    with pytest.raises(VelmoPyException) as raised:
        same_handles(READS[operation], api, name)
    assert raised.value.args[0] == (f"[{operation}] Failed to read values of identifier '{name}': "
                                    f"disk gone (error {code})")


@pytest.mark.parametrize("code, rows", [(145, 0), (124, 0)])
def test_end_of_data_codes_end_the_table(api, standin, code, rows):
    standin.inject_failure("VelmoValueNextMultiW", code=code, text="no more")
    assert api.get_values_dataframe_arrow("Demand", []).num_rows == rows


def test_a_scalar_without_value_gives_its_empty_value(api, standin):
    standin.inject_failure("VelmoValueRetrieveW", code=124, text="no value")
    assert api.get_values_dataframe_arrow("Rate", []).to_pydict() == {"Rate": [0.0]}


# ---- cells that cannot be made -----------------------------------------------------------------

@pytest.mark.parametrize("operation", READS)
def test_an_element_without_name_raises_naming_element_and_set(api, standin, same_handles, operation):
    standin.inject_failure("VelmoSetElementToNameW", call=0, code=377, text="no names today")
    with pytest.raises(VelmoPyException) as raised:
        same_handles(READS[operation], api, "Demand")
    assert raised.value.args == (f"[{operation}] Element 1 of set Cities has no name: no names today (error 377)", 100)


@pytest.mark.parametrize("identifier, calendar", [("WorkStart", "WorkDays"), ("DailyCount", "Days")])
@pytest.mark.parametrize("operation", READS)
def test_a_calendar_cell_whose_date_the_engine_refuses_raises_its_error(api, standin, same_handles, operation,
                                                                        identifier, calendar):
    # A value cell as much as an index cell: a date left out would be a read that is not exact.
    standin.inject_failure("VelmoSetElementToDate", call=0, code=377, text="no time")
    with pytest.raises(VelmoException, match=rf"^\[{operation}\] Element \d+ of calendar {calendar} has no date: "
                                             r"no time \(error 377\)$") as raised:
        same_handles(READS[operation], api, identifier)
    assert raised.value.code == 377


def test_engine_failures_while_mapping_raise_the_engines_error(api, standin, same_handles):
    with pytest.raises(VelmoException) as raised:
        same_handles(api.get_values_dataframe_arrow, "Nope", [])
    assert raised.value.code == 401


def test_a_large_table_round_trips(api, standin, same_handles):
    standin.fill("Big", 100_000)
    table = same_handles(api.get_values_dataframe_arrow, "Big", [])
    assert table.num_rows == 100_000
    api.identifier_empty(api.get_identifier_info("Big", True).data_handle)
    same_handles(api.add_values_dataframe_arrow, "Big", table, {})
    assert api.get_values_dataframe_arrow("Big", []).equals(table)


@pytest.mark.parametrize("call", [
    lambda api: api.get_values("Big"),
    lambda api: api.get_values_dataframe_arrow("Big", []),
    lambda api: api.add_values("Big", {("i1", "j1"): 1.0}, {}),
])
def test_a_call_makes_each_handle_it_needs_once(api, standin, call):
    standin.fill("Big", 100)
    call(api)  # the catalogue's own handles come with the first call
    standin.log()
    call(api)
    made = standin.calls("VelmoIdentifierHandleCreateW")
    standin.log(enable=False)
    assert len(made) <= 3, [c.text for c in made]  # Big, i and j
