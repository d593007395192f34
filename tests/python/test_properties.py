"""Property tests: random names, element tuples, values of every kind and dicts through the
single-value, set and dict methods. Whatever goes in, the call either raises one of the module's
exceptions (or a TypeError, or a documented error) and changes nothing it should not, or the
identifier holds exactly what was written; live engine handles are back at baseline after every
example."""
import gc
import math
import os
from datetime import date, datetime, timedelta, timezone

import pytest
from hypothesis import HealthCheck, assume, example, given, settings
from hypothesis import strategies as st

from conftest import walked_connection
from standin_control import Elements
from velmopy_cpp import VelmoException, VelmoPyException, int_vector

# Bounded, and the same examples on every CI run; locally each run explores new ones.
# VELMOPY_HYPOTHESIS=thorough runs many more, for a longer look by hand.
_checks = dict(deadline=None, suppress_health_check=[HealthCheck.too_slow, HealthCheck.function_scoped_fixture])
settings.register_profile("velmopy", max_examples=60, derandomize=bool(os.environ.get("CI")), **_checks)
settings.register_profile("thorough", max_examples=2000, **_checks)
settings.load_profile(os.environ.get("VELMOPY_HYPOTHESIS", "velmopy"))

MODULE_ERRORS = (VelmoException, VelmoPyException)
INT_MIN, INT_MAX = -2 ** 31, 2 ** 31 - 1

# Texts with what the engine's C strings and Python's str disagree on: NUL, lone surrogates, blanks
# and tabs, and lengths around the engine's name capacity.
AWKWARD = st.sampled_from(["\0", "\ud800", "\udfff", " ", "\t", "\ufeff", "é", "日", "\U0001F600"])
texts = st.one_of(
    st.text(st.one_of(st.characters(), AWKWARD), max_size=40),
    st.builds(lambda c, n: c * n, st.sampled_from(["a", "é", "\U0001F600"]), st.sampled_from([255, 256, 300])),
)


@pytest.fixture(scope="module")
def conn(standin):
    """One connection for all examples of this file (hypothesis runs many examples per test)."""
    yield from walked_connection(standin)


@pytest.fixture(scope="module")
def elements(conn, standin):
    return Elements(conn, standin)


@pytest.fixture
def handles_kept(standin, conn):
    """Asserts that a call left the engine's live handles where they were."""
    for name in [*KINDS, *POSITIONS, "Numbers", "StartDay", "Days", "Cities", "Products"]:  # made once, before
        conn.get_identifier_info(name, True)
    baseline = standin.live()

    def check():
        gc.collect()
        assert standin.live() == baseline
    return check


# ---- values of every kind ----------------------------------------------------------------------

class Indexable:
    def __init__(self, n):
        self.n = n

    def __index__(self):
        return self.n

    def __repr__(self):
        return f"Indexable({self.n})"


values = st.one_of(
    st.floats(),
    st.integers(min_value=-2 ** 40, max_value=2 ** 40) | st.integers(INT_MIN - 1, INT_MIN + 1)
    | st.integers(INT_MAX - 1, INT_MAX + 1),
    st.booleans(),
    texts,
    st.builds(Indexable, st.integers(INT_MIN, INT_MAX)),
    st.none(),
    st.binary(max_size=4),
    st.datetimes(),
    st.dates(),
)

# Identifier -> storage kind and index positions, in the sample model.
KINDS = {"Rate": "double", "Count": "integer", "Title": "string", "Demand": "double", "Flow": "double",
         "Stock": "integer", "Label": "string"}
POSITIONS = {"Rate": 0, "Count": 0, "Title": 0, "Demand": 1, "Label": 1, "Flow": 2, "Stock": 2}
SCALARS = sorted(name for name, positions in POSITIONS.items() if positions == 0)


def fits_int(x):
    return INT_MIN <= x <= INT_MAX


def stored(kind, value):
    """What the identifier holds after add_value(value), or the class of the error it raises."""
    if isinstance(value, Indexable):
        value = value.n
    if kind == "string":
        if not isinstance(value, str):
            return RuntimeError
        if any(0xD800 <= ord(c) <= 0xDFFF for c in value):
            return RuntimeError  # no wide string holds it: the value stays an object
        return VelmoPyException if "\0" in value else value
    if isinstance(value, float):
        if kind == "double":
            return value
        return int(value) if value == value and -2 ** 31 - 1 < value < 2 ** 31 else VelmoPyException
    if isinstance(value, int) and fits_int(value):
        return float(value) if kind == "double" else int(value)
    return RuntimeError  # the wrong alternative: str, an object, an int beyond 32 bits


@given(name=st.sampled_from(SCALARS), value=values, update=st.booleans())
def test_add_value_stores_exactly_what_was_written_or_raises(conn, handles_kept, name, value, update):
    expected = stored(KINDS[name], value)
    before = conn.get_value(name, int_vector())
    try:
        conn.add_value(name, int_vector(), value, {"update": update})
    except (*MODULE_ERRORS, RuntimeError) as error:
        assert isinstance(expected, type) and isinstance(error, expected), (value, error)
        after = conn.get_value(name, int_vector())
        assert after == before or (math.isnan(after) and math.isnan(before))  # refused before emptying
    else:
        assert not isinstance(expected, type), f"{value!r} should have raised {expected}"
        after = conn.get_value(name, int_vector())
        assert type(after) is type(expected)
        assert after == expected or (math.isnan(after) and math.isnan(expected))
    handles_kept()


# ---- element tuples ----------------------------------------------------------------------------

element_numbers = st.integers(-3, 8) | st.integers(INT_MIN, INT_MAX)


@given(name=st.sampled_from(sorted(KINDS)), tuple_=st.lists(element_numbers, max_size=34),
       value=st.sampled_from([1.5, 2, "t", "\0"]))
def test_any_element_tuple_is_written_exactly_or_refused(conn, handles_kept, name, tuple_, value):
    expected = stored(KINDS[name], value)
    try:
        conn.add_value(name, int_vector(tuple_), value, {"update": True})
    except (*MODULE_ERRORS, RuntimeError) as error:
        if len(tuple_) != POSITIONS[name]:  # refused before the engine sees the tuple
            assert isinstance(error, VelmoPyException)
        elif not (isinstance(expected, type) and isinstance(error, expected)):
            assert type(error) is VelmoException  # the engine refused the element numbers
    else:
        assert len(tuple_) == POSITIONS[name] and not isinstance(expected, type)
        assert conn.get_value(name, int_vector(tuple_)) == expected
    handles_kept()


# ---- names -------------------------------------------------------------------------------------

@given(name=texts | st.builds(lambda n, tail: n + tail, st.sampled_from(["Demand", "Rate", "Cities", "Solve"]),
                             texts.filter(bool)))
@example(name="Demand\0junk")
@example(name="Solve\0")
def test_unknown_names_are_refused_by_every_operation(conn, handles_kept, name):
    assume(name not in ("Demand", "Rate", "Cities", "Solve"))
    try:
        conn.get_identifier_info(name, False)
    except (VelmoPyException, TypeError):  # not in the catalogue; or no wide string holds it
        pass
    else:
        return  # a name of the model (hypothesis found one of its short names)
    calls = [
        lambda: conn.get_value(name, int_vector()),
        lambda: conn.add_value(name, int_vector(), 1.0, {}),
        lambda: conn.get_set_values(name),
        lambda: conn.add_set_values(name, []),
        lambda: conn.data_version(name),
        lambda: conn.run_procedure(name),
        lambda: conn.create_identifier(name),
        lambda: conn.get_exposed_identifiers(name),
        lambda: conn.get_values(name),
        lambda: conn.add_values(name, {}, {}),
    ]
    for call in calls:
        with pytest.raises((*MODULE_ERRORS, TypeError)) as raised:
            call()
        # A name holding a NUL is refused as such, never looked up as the text before the NUL.
        if "\0" in name and raised.type is not TypeError:
            assert f"holds a NUL character at position {name.index(chr(0))};" in str(raised.value)
    handles_kept()


# ---- sets --------------------------------------------------------------------------------------

@given(names=st.lists(texts, max_size=6))
def test_set_elements_come_back_as_written_or_are_refused(conn, elements, handles_kept, names):
    before = conn.get_set_values("Numbers")
    try:
        numbers = conn.add_set_values("Numbers", names)
    except TypeError:  # a lone surrogate is no wide string
        assert any(0xD800 <= ord(c) <= 0xDFFF for n in names for c in n)
        assert conn.get_set_values("Numbers") == before
    except VelmoPyException:  # an embedded NUL or an empty name: refused before the set is touched
        assert any("\0" in n or n == "" for n in names)
        assert conn.get_set_values("Numbers") == before
    except VelmoException as error:  # the engine refused a name after the emptying: the set holds those before it
        assert str(error).startswith("[add_set_values] identifier 'Numbers' was emptied")
        assert set(conn.get_set_values("Numbers")) <= set(names)
    else:
        assert isinstance(numbers, int_vector) and len(numbers) == len(names)
        by_number = dict(zip(numbers, names))
        assert len(by_number) == len(set(names))  # one element number per distinct name
        assert conn.get_set_values("Numbers") == [by_number[n] for n in sorted(by_number)]
        assert [elements.name("Numbers", n) for n in numbers] == names
    handles_kept()


# ---- dates for an element parameter of a calendar ----------------------------------------------

offsets = st.none() | st.builds(lambda minutes: timezone(timedelta(minutes=minutes)), st.integers(-1439, 1439))


@given(when=st.builds(lambda d, tz: d.replace(tzinfo=tz), st.datetimes(datetime(2023, 12, 30), datetime(2025, 1, 2)),
                      offsets) | st.dates(date(2023, 12, 30), date(2025, 1, 2)))
def test_dates_land_on_their_utc_day_or_are_refused(conn, elements, handles_kept, when):
    if isinstance(when, datetime):
        utc = when.astimezone(timezone.utc) if when.tzinfo else when
        day = utc.date()
    else:
        day = when  # a date is its midnight
    before = elements.value_of("StartDay", "Days")
    try:
        conn.add_value("StartDay", int_vector(), when, {})
    except VelmoPyException as error:
        assert day.year != 2024, error
        assert "'StartDay'" in str(error)
        assert elements.value_of("StartDay", "Days") == before
    else:
        assert elements.value_of("StartDay", "Days") == day.isoformat()
    handles_kept()


# ---- int_vector under changes --------------------------------------------------------------------

changes = st.lists(st.one_of(
    st.tuples(st.just("append"), st.integers(INT_MIN, INT_MAX)),
    st.tuples(st.just("extend"), st.lists(st.integers(-5, 5), max_size=300)),
    st.tuples(st.just("pop"), st.none()),
    st.tuples(st.just("clear"), st.none()),
    st.tuples(st.just("insert"), st.integers(-12, 12)),
    st.tuples(st.just("next"), st.none()),
), max_size=25)


@given(start=st.lists(st.integers(INT_MIN, INT_MAX), max_size=8), steps=changes)
def test_int_vector_and_its_iterator_behave_as_a_list(start, steps):
    vector, model = int_vector(start), list(start)
    vector_it, model_it = iter(vector), iter(model)
    for operation, argument in steps:
        if operation == "next":
            assert next(vector_it, None) == next(model_it, None)
        elif operation == "pop":
            if model:
                assert vector.pop() == model.pop()
        elif operation == "insert":
            if -len(model) <= argument <= len(model):
                vector.insert(argument, argument)
                model.insert(argument, argument)
            else:  # unlike a list, which would clamp the position
                with pytest.raises(IndexError):
                    vector.insert(argument, argument)
        elif argument is None:
            getattr(vector, operation)()
            getattr(model, operation)()
        else:
            getattr(vector, operation)(argument)
            getattr(model, operation)(argument)
        assert list(vector) == model
    assert list(vector_it) == list(model_it)


# ---- dicts -------------------------------------------------------------------------------------

CITY_NAMES = ["Amsterdam", "Berlin", "Paris"]
numbers = st.integers(-10 ** 6, 10 ** 6) | st.floats(allow_nan=False, allow_infinity=False)


@given(data=st.dictionaries(st.sampled_from(CITY_NAMES), numbers.filter(bool), max_size=3), update=st.booleans())
def test_a_dict_comes_back_as_written(conn, handles_kept, data, update):
    before = conn.get_values("Demand")
    conn.add_values("Demand", data, {"update": update})
    written = {city: float(value) for city, value in data.items()}
    assert conn.get_values("Demand") == ({**before, **written} if update else written)


keys = st.one_of(st.sampled_from(CITY_NAMES), texts, st.integers(), st.none(), st.datetimes(),
                 st.tuples(st.sampled_from(CITY_NAMES), st.sampled_from(["p1", "p2", "x"])),
                 st.tuples(texts, texts, texts))


@given(name=st.sampled_from(["Demand", "Flow", "Label", "Stock", "StartDay", "Rate", "Cities"]),
       data=st.dictionaries(keys, values, max_size=4), update=st.booleans())
def test_any_dict_is_written_or_refused_and_then_changes_nothing(conn, handles_kept, name, data, update):
    def state():
        return ([conn.get_set_values(s) for s in ("Cities", "Products")],
                {n: conn.get_values(n) for n in ("Demand", "Flow", "Label", "Stock", "StartDay", "Rate")})
    before = state()
    try:
        conn.add_values(name, data, {"update": update})
    except (*MODULE_ERRORS, TypeError, RuntimeError, UnicodeEncodeError):  # a lone surrogate names nothing
        assert state() == before
    handles_kept()
