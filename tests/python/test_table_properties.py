"""Property tests of the table exchange into the engine: random Arrow tables (column types, nulls,
chunking, permuted and renamed columns, every option) through add_values_dataframe_arrow and
multi_add_values_dataframe_arrow. Whatever the table, the call either raises one of the module's
exceptions (or TypeError, or the documented RuntimeError) or writes exactly its rows; live engine
handles are back at baseline after every call."""
import pyarrow as pa
import pytest
from hypothesis import given
from hypothesis import strategies as st

import test_properties  # noqa: F401  (the hypothesis profile)
from conftest import walked_connection
from standin_control import Elements
from test_table_to_engine import MODEL, values
from velmopy_cpp import VelmoException, VelmoPyException

ALLOWED = (VelmoException, VelmoPyException, TypeError, RuntimeError)
CITIES = ["Amsterdam", "Berlin", "Paris", "Oslo", "Rome", " Wien ", "Lyon"]


@pytest.fixture(scope="module")
def conn(standin):
    yield from walked_connection(standin, MODEL)


@pytest.fixture(scope="module")
def el(conn, standin):
    return Elements(conn, standin)


@pytest.fixture
def write(conn, standin):
    """One of the two table methods; the live engine handles must be where they were after it."""
    for name in ("Cities", "Demand", "Count", "Label", "c", "Products", "Numbers", "Flow", "HubOf", "Rate"):
        conn.get_identifier_info(name, True)  # catalogue handles: made once, before the baseline
    baseline = standin.live()

    def call(table, options, single):
        try:
            if single:
                conn.add_values_dataframe_arrow("Demand", table, options)
            else:
                conn.multi_add_values_dataframe_arrow(table, options)
        finally:
            assert standin.live() == baseline
    return call


def chunked(draw, array):
    """The array as a chunked array cut at random places."""
    cuts = sorted(draw(st.lists(st.integers(0, len(array)), max_size=3)))
    bounds = [0, *cuts, len(array)]
    return pa.chunked_array([array[a:b] for a, b in zip(bounds, bounds[1:])], type=array.type)


@st.composite
def demand_tables(draw):
    """A table of distinct city names and nonzero Demand values, written exactly as it stands."""
    names = draw(st.lists(st.sampled_from(CITIES), unique=True, max_size=len(CITIES)))
    as_int = draw(st.booleans())
    numbers = (st.integers(-10 ** 6, 10 ** 6) if as_int
               else st.floats(allow_nan=False, allow_infinity=False, width=64))
    demand = draw(st.lists(numbers.filter(lambda v: v != 0), min_size=len(names), max_size=len(names)))
    columns = {"c": chunked(draw, pa.array(names, draw(st.sampled_from([pa.string(), pa.large_string()])))),
               "Demand": chunked(draw, pa.array(demand, pa.int64() if as_int else pa.float64()))}
    order = draw(st.permutations(list(columns)))
    renamed = draw(st.booleans())
    options = {"update": draw(st.booleans()), "extendType": draw(st.sampled_from(["filter", "extend"]))}
    if renamed:
        options["mapping"] = {"town": "c", "need": "Demand"}
    table = pa.table({("town" if k == "c" else "need") if renamed else k: columns[k] for k in order})
    return table, dict(zip(names, demand)), options


@given(case=demand_tables(), single=st.booleans())
def test_a_table_writes_exactly_its_rows(conn, el, write, case, single):
    table, rows, options = case
    known = set(conn.get_set_values("Cities"))
    before = values(conn, el, "Demand", "Cities")
    write(table, options, single)
    # Names are trimmed; under "filter" a name the set lacks drops its row.
    written = {(name.strip(),): float(value) for name, value in rows.items()
               if options["extendType"] == "extend" or name.strip() in known}
    expected = {**before, **written} if options["update"] else written
    assert values(conn, el, "Demand", "Cities") == expected


CELL_TYPES = [pa.int8(), pa.int32(), pa.int64(), pa.uint32(), pa.float32(), pa.float64(), pa.bool_(),
              pa.string(), pa.large_string(), pa.timestamp("ms"), pa.timestamp("s", "UTC"), pa.date32(),
              pa.null()]
cells = st.one_of(st.none(), st.integers(-2 ** 40, 2 ** 40), st.floats(), st.booleans(),
                  st.text(st.characters(exclude_categories=["Cs"]) | st.sampled_from(["\0", " ", "\t"]),
                          max_size=8),
                  st.sampled_from(["Amsterdam", "Berlin", "p1", "1", "2024-01-02"]))


@st.composite
def any_tables(draw):
    """Any table the adapter may be handed: columns of any type, nulls, unknown names."""
    rows = draw(st.integers(0, 6))
    names = draw(st.lists(st.sampled_from(["c", "p", "n", "t", "Demand", "Count", "Label", "Flow", "HubOf",
                                           "Rate", "Nope", ""]), min_size=1, max_size=4, unique=True))
    columns = {}
    for name in names:
        kind = draw(st.sampled_from(CELL_TYPES))
        raw = draw(st.lists(cells, min_size=rows, max_size=rows))
        try:
            array = pa.array(raw, kind, from_pandas=False)
        except (pa.ArrowInvalid, pa.ArrowTypeError, TypeError, OverflowError, ValueError):
            array = pa.nulls(rows, kind)
        columns[name] = chunked(draw, array)
    options = draw(st.fixed_dictionaries({}, optional={
        "update": st.booleans() | st.none(),
        "extendType": st.sampled_from(["filter", "extend", "Filter", ""]),
        "validationType": st.sampled_from(["skip", "error", "x"]),
        "mapping": st.dictionaries(st.sampled_from(names), st.sampled_from(["c", "Demand", "Label", "x"]),
                                   max_size=2)}))
    return pa.table(columns), options


def state(conn, el):
    """What a table of any_tables could change: the sets and the identifiers it may name."""
    return ([conn.get_set_values(s) for s in ("Cities", "Products", "Numbers")],
            [values(conn, el, name, "Cities") for name in ("Demand", "Count", "Label")],
            values(conn, el, "Flow", "Cities", "Products"), values(conn, el, "HubOf", "Cities", name_of="Cities"),
            conn.get_value("Rate", el.tuple()))


@given(case=any_tables(), single=st.booleans())
def test_any_table_is_written_or_refused_and_then_changes_nothing(conn, el, write, case, single):
    table, options = case
    before = state(conn, el)
    try:
        write(table, options, single)
    except ALLOWED:
        assert state(conn, el) == before
