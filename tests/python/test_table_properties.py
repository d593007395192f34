"""Property tests of the table exchange into the engine: random Arrow tables (column types, nulls,
chunking, permuted and renamed columns, every option) through add_values_dataframe_arrow and
multi_add_values_dataframe_arrow, and dicts through add_values. Whatever the table, the call either
raises one of the module's exceptions (or TypeError, or the documented RuntimeError) or writes
exactly its rows, into identifiers of every kind; live engine handles are back at baseline after
every call."""
import calendar
import math
from datetime import datetime
from fractions import Fraction
from typing import NamedTuple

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
    """A table through one of the two table methods ("multi", "single"), or a dict through
    add_values ("dict"); the live engine handles must be where they were after it."""
    for name in ("Cities", "Demand", "Count", "Label", "c", "Products", "Numbers", "Flow", "HubOf", "Rate", "Stock",
                 "DayOf", "OnDays", "p", "t", "Days", "WorkDays"):
        conn.get_identifier_info(name, True)  # catalogue handles: made once, before the baseline
    baseline = standin.live()

    def call(data, options, how, name="Demand"):
        try:
            if how == "single":
                conn.add_values_dataframe_arrow(name, data, options)
            elif how == "multi":
                conn.multi_add_values_dataframe_arrow(data, options)
            else:
                conn.add_values(name, data, options)
        finally:
            assert standin.live() == baseline
    return call


TABLE_METHODS = st.sampled_from(["multi", "single"])


def chunked(draw, array):
    """The array as a chunked array cut at random places (some pieces empty), taken out of a longer
    array, so that even its first piece starts at an offset."""
    before, after = draw(st.integers(0, 3)), draw(st.integers(0, 3))
    longer = pa.concat_arrays([pa.nulls(before, array.type), array, pa.nulls(after, array.type)])
    cuts = sorted(draw(st.lists(st.integers(0, len(array)), max_size=4)))
    bounds = [0, *cuts, len(array)]
    return pa.chunked_array([longer[before + a:before + b] for a, b in zip(bounds, bounds[1:])], type=array.type)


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


@given(case=demand_tables(), how=TABLE_METHODS)
def test_a_table_writes_exactly_its_rows(conn, el, write, case, how):
    table, rows, options = case
    known = set(conn.get_set_values("Cities"))
    before = values(conn, el, "Demand", "Cities")
    write(table, options, how)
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


@given(case=any_tables(), how=TABLE_METHODS)
def test_any_table_is_written_or_refused_and_then_changes_nothing(conn, el, write, case, how):
    table, options = case
    before = state(conn, el)
    try:
        write(table, options, how)
    except ALLOWED:
        assert state(conn, el) == before


# ---- every kind of identifier, exactly ----------------------------------------------------------

# Cells a column may hold for an identifier of one kind, by Arrow type: the strategy of a cell and
# what the identifier then holds (None: nothing is written).
D = datetime
DAY_TIMES = st.datetimes(D(2024, 1, 1), D(2024, 12, 31, 23, 59, 59)).map(lambda d: d.replace(microsecond=0))
WORK_DAY_TIMES = st.datetimes(D(2024, 1, 2), D(2024, 1, 3, 23, 59, 59)).map(lambda d: d.replace(microsecond=0))
ANY_TIMES = st.datetimes(D(1900, 1, 1), D(2100, 1, 1)).map(lambda d: d.replace(microsecond=0))
TIME_TYPES = [pa.timestamp("s"), pa.timestamp("ms"), pa.timestamp("us"), pa.timestamp("ms", "UTC")]
INT32 = st.integers(-2 ** 31, 2 ** 31 - 1)


def seconds(d):
    return calendar.timegm(d.timetuple())


def half_away_from_zero(x):
    whole = math.floor(abs(Fraction(x)) + Fraction(1, 2))
    return int(math.copysign(whole, x))


def day_name(d):
    return d.strftime("%Y-%m-%d")


# Whole numbers and halves, exact in a float (and in a float32 for the smaller ones).
halves = st.builds(lambda k, q: k + q / 4, st.integers(-2 ** 20, 2 ** 20), st.integers(0, 3))
texts = st.text(st.characters(exclude_categories=["Cs"], exclude_characters="\0"), max_size=12)
NUMBER = {
    pa.float64(): (st.floats(allow_nan=False), float),
    pa.float32(): (st.floats(allow_nan=False, width=32), float),
    pa.int64(): (st.integers(-2 ** 53, 2 ** 53), float),
    pa.int8(): (st.integers(-128, 127), float),
    pa.uint32(): (st.integers(0, 2 ** 32 - 1), float),
    pa.bool_(): (st.booleans(), float),
    pa.string(): (st.floats(allow_nan=False, allow_infinity=False, allow_subnormal=False).map(repr), float),
    pa.timestamp("s"): (ANY_TIMES, lambda d: float(seconds(d))),
}
INTEGER = {
    pa.int64(): (INT32, int),
    pa.int16(): (st.integers(-2 ** 15, 2 ** 15 - 1), int),
    pa.uint16(): (st.integers(0, 2 ** 16 - 1), int),
    pa.float64(): (halves, half_away_from_zero),
    pa.float32(): (halves, half_away_from_zero),
    pa.bool_(): (st.booleans(), int),
    pa.large_string(): (INT32.map(str), int),
    pa.timestamp("ms"): (DAY_TIMES, seconds),
}
TEXT = {
    pa.string(): (texts, lambda t: t or None),
    pa.large_string(): (texts, lambda t: t or None),
    pa.int64(): (st.integers(-2 ** 63, 2 ** 63 - 1), str),
    pa.float64(): (st.floats(allow_nan=False), lambda x: "%g" % x),
    pa.float32(): (st.floats(allow_nan=False, width=32), lambda x: "%g" % x),
    pa.bool_(): (st.booleans(), lambda b: "1" if b else "0"),
    pa.timestamp("us"): (ANY_TIMES, lambda d: str(seconds(d))),
}
CITIES_NAMED = {pa.string(): (st.sampled_from([*CITIES, ""]), lambda c: c.strip() or None)}
CITIES_NAMED[pa.large_string()] = CITIES_NAMED[pa.string()]
WORK_DAYS_NAMED = {kind: (WORK_DAY_TIMES, day_name) for kind in [*TIME_TYPES, pa.date32()]}
WORK_DAYS_NAMED[pa.string()] = (st.sampled_from(["2024-01-02", "2024-01-03"]), str)

# A dict's values by kind: the strategy and what the identifier then holds.
DICT_VALUES = {
    "number": (st.floats(allow_nan=False, allow_infinity=False) | st.integers(-2 ** 53, 2 ** 53), float),
    "integer": (INT32 | halves, half_away_from_zero),
    "text": (texts, lambda t: t or None),
    "element": (st.sampled_from(CITIES), str.strip),
    "calendar element": (WORK_DAY_TIMES | st.sampled_from(["2024-01-02", "2024-01-03"]),
                         lambda d: d if isinstance(d, str) else day_name(d)),
}


class Position(NamedTuple):
    """An index position: its column, its set, a cell's strategy, the Arrow types of the column and
    the element name a cell stands for."""

    column: str
    set: str
    cells: st.SearchStrategy
    types: list
    name: object


CITY = Position("c", "Cities", st.sampled_from(CITIES), [pa.string(), pa.large_string()], str.strip)
PRODUCT = Position("p", "Products", st.sampled_from(["p1", "p2", "p3", " p4 ", "p5"]), [pa.string()], str.strip)
DAY = Position("t", "Days", DAY_TIMES, [*TIME_TYPES, pa.date32()], day_name)

KINDS = {
    # identifier: its index positions, the cells of a table by Arrow type, the dict's values, its range
    "Demand": ([CITY], NUMBER, "number", None),
    "Count": ([CITY], INTEGER, "integer", None),
    "Label": ([CITY], TEXT, "text", None),
    "HubOf": ([CITY], CITIES_NAMED, "element", "Cities"),
    "DayOf": ([CITY], WORK_DAYS_NAMED, "calendar element", "WorkDays"),
    "OnDays": ([DAY], NUMBER, "number", None),
    "Flow": ([CITY, PRODUCT], NUMBER, "number", None),
    "Stock": ([CITY, PRODUCT], INTEGER, "integer", None),
}


def column(draw, cells, kind):
    """The column of `cells` as Arrow type `kind`, in random pieces (a date column of the days of
    times)."""
    if kind == pa.date32():
        cells = [c.date() if isinstance(c, datetime) else c for c in cells]
    return chunked(draw, pa.array(cells, kind))


@st.composite
def writes(draw, identifier):
    """Rows of distinct tuples for the identifier, as a table or a dict, and per row the tuple's
    element names and what the identifier holds there afterwards (None: nothing written)."""
    positions, by_type, dict_kind, _ = KINDS[identifier]
    rows = draw(st.lists(st.tuples(*(p.cells for p in positions)), max_size=8,
                         unique_by=lambda row: tuple(p.name(c) for p, c in zip(positions, row))))
    how = draw(st.sampled_from(["multi", "single", "dict"]))
    if how == "dict":
        strategy, meaning = DICT_VALUES[dict_kind]
        values = draw(st.lists(st.none() | strategy, min_size=len(rows), max_size=len(rows)))
        data = {(row[0] if len(positions) == 1 else row): value for row, value in zip(rows, values)}
    else:
        kind = draw(st.sampled_from(list(by_type)))
        strategy, meaning = by_type[kind]
        values = draw(st.lists(st.none() | strategy, min_size=len(rows), max_size=len(rows)))
        columns = {p.column: column(draw, [row[k] for row in rows], draw(st.sampled_from(p.types)))
                   for k, p in enumerate(positions)}
        columns[identifier] = column(draw, values, kind)
        data = pa.table({name: columns[name] for name in draw(st.permutations(list(columns)))})
    written = [(tuple(p.name(c) for p, c in zip(positions, row)), None if value is None else meaning(value))
               for row, value in zip(rows, values)]
    options = {"update": draw(st.booleans()), "extendType": draw(st.sampled_from(["extend", "filter"]))}
    return data, how, written, options


@pytest.mark.parametrize("identifier", KINDS)
@given(data=st.data())
def test_every_kind_of_identifier_holds_exactly_what_was_written(conn, el, write, identifier, data):
    positions, _, _, range_set = KINDS[identifier]
    table, how, written, options = data.draw(writes(identifier))
    sets = [p.set for p in positions]
    known = {name: set(conn.get_set_values(name)) for name in {*sets, range_set} - {None}}
    before = el.stored(identifier, *sets, range_set=range_set)
    write(table, options, how, identifier)
    # Under "filter" a name that its set lacks drops its row, or its element value.
    lacking = lambda name, set_name: options["extendType"] == "filter" and name not in known[set_name]  # noqa: E731
    rows = {key: value for key, value in written if value is not None
            and not any(lacking(name, s) for name, s in zip(key, sets))
            and not (range_set and lacking(value, range_set))}
    expected = {**before, **rows} if options["update"] else rows
    assert el.stored(identifier, *sets, range_set=range_set) == expected
