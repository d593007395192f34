"""Single values and whole sets: get_value, add_value, get_set_values, add_set_values."""
import math
import re
import warnings
from datetime import date, datetime, timedelta, timezone

import pytest

from conftest import model_state
from standin_control import Elements
from velmopy_cpp import VelmoException, VelmoPyException, int_vector

LONG_TEXT = "abcdé12345" * 150  # 1500 characters: more than the first read takes
L255 = "L255_" + "a" * 250
L300 = "L300_" + "b" * 295


@pytest.fixture
def el(api, standin):
    return Elements(api, standin)


NONE = ()
AMS, BER, PAR = ("Cities", "Amsterdam"), ("Cities", "Berlin"), ("Cities", "Paris")
P1, P2 = ("Products", "p1"), ("Products", "p2")


# ---- get_value ---------------------------------------------------------------------------------

@pytest.mark.parametrize("name, tuple_, expected", [
    ("Rate", NONE, 0.25),                 # storage 1
    ("Demand", (AMS,), 10.0),
    ("Count", NONE, 7),                   # storage 2
    ("Stock", (AMS, P2), 5),
    ("Cities", (BER,), 1),                # set membership
    ("Title", NONE, "abc"),               # storage 4
    ("Label", (BER,), "Spree-Ufer ü"),
    ("LongText", NONE, LONG_TEXT),
    # engine code 124, no value there: the storage kind's empty value
    ("Note", NONE, ""),
    ("Label", (PAR,), ""),
    ("Demand", (PAR,), 0.0),
    ("Stock", (AMS, P1), 0),
])
def test_get_value(api, el, name, tuple_, expected):
    value = api.get_value(name, el.tuple(*tuple_))
    assert value == expected and type(value) is type(expected)


@pytest.mark.parametrize("name, length, reads", [
    ("Title", 3, [1024]),
    ("LongText", 1500, [1024, 1501]),  # read again once, with room for the whole text
])
def test_get_value_reads_a_long_text_again_once(api, standin, name, length, reads):
    api.get_identifier_info(name, True)
    standin.log()
    assert len(api.get_value(name, int_vector())) == length
    assert [call.text_length for call in standin.calls("VelmoValueRetrieveW")] == reads


def test_get_value_refuses_element_storage_after_asking_the_engine(api, standin):
    api.get_identifier_info("OddElement", True)
    standin.log()
    with pytest.raises(VelmoPyException) as raised:
        api.get_value("OddElement", int_vector())
    assert raised.value.args == ("[get_value] Invalid storage type for identifier 'OddElement'", 100)
    assert len(standin.calls("VelmoValueRetrieveW")) == 1


def test_get_value_without_value_of_element_storage_raises_the_engines_error(api):
    api.identifier_empty(api.get_identifier_info("OddElement", True).data_handle)
    with pytest.raises(VelmoException) as raised:
        api.get_value("OddElement", int_vector())
    assert raised.value.code == 124



def test_get_value_passes_other_engine_failures_on(api, standin):
    api.get_identifier_info("Rate", True)
    standin.inject_failure("VelmoValueRetrieveW", code=444, text="refused")
    with pytest.raises(VelmoException, match=r"^\[get_value\] identifier 'Rate': Error code: 444, message: refused$"):
        api.get_value("Rate", int_vector())


# ---- element tuples ----------------------------------------------------------------------------

@pytest.mark.parametrize("name, tuple_, message", [
    ("Rate", [1], "Identifier 'Rate' has 0 index positions, but the element tuple has 1 element"),
    ("Demand", [], "Identifier 'Demand' has 1 index position, but the element tuple has 0 elements"),
    ("Flow", [1], "Identifier 'Flow' has 2 index positions, but the element tuple has 1 element"),
    ("Demand", [1, 2], "Identifier 'Demand' has 1 index position, but the element tuple has 2 elements"),
    ("Demand", [1] * 33, "The element tuple for identifier 'Demand' has 33 elements; at most 32 are supported"),
    ("Demand", [1] * 100_000, "The element tuple for identifier 'Demand' has 100000 elements; at most 32"),
])
@pytest.mark.parametrize("operation", ["get_value", "add_value"])
def test_wrong_length_tuples_are_refused_before_the_engine_sees_them(api, el, standin, operation, name, tuple_,
                                                                    message):
    api.get_identifier_info(name, True)
    standin.log()
    with pytest.raises(VelmoPyException) as raised:
        if operation == "get_value":
            api.get_value(name, int_vector(tuple_))
        else:
            api.add_value(name, int_vector(tuple_), 1.0, {})
    assert raised.value.args[0].startswith(f"[{operation}] {message}") and raised.value.code == 100
    asked = [] if len(tuple_) > 32 else ["VelmoAttributeDimension"]  # only the positions are asked for
    assert [call.function for call in standin.calls()] == asked
    assert api.get_value("Demand", el.tuple(AMS)) == 10.0


@pytest.mark.parametrize("call", [
    lambda api: api.get_value("Demand", [1]),
    lambda api: api.get_value("Demand", (1,)),
    lambda api: api.add_value("Demand", [1], 1.0, {}),
    lambda api: api.get_value("Demand", None),
])
def test_element_tuples_must_be_int_vectors(api, call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call(api)


# ---- add_value ---------------------------------------------------------------------------------

class Indexable:
    """Not an int, but usable as one."""

    def __index__(self):
        return 3


class Real(float):
    pass


@pytest.mark.parametrize("name, tuple_, value, expected", [
    ("Rate", NONE, 2.5, 2.5),
    ("Rate", NONE, 3, 3.0),               # an int into a double identifier
    ("Rate", NONE, True, 1.0),
    ("Count", NONE, 5, 5),
    ("Count", NONE, 2.9, 2),              # floats are truncated toward zero
    ("Count", NONE, -2.9, -2),
    ("Count", NONE, False, 0),
    ("Count", NONE, Indexable(), 3),
    ("Count", NONE, Real(-7.5), -7),
    ("Rate", NONE, Indexable(), 3.0),
    ("Stock", (PAR, P2), 4.0, 4),
    ("Title", NONE, "xyz", "xyz"),
    ("Title", NONE, "", ""),
    ("Label", (PAR,), "ü日本\U0001F600", "ü日本\U0001F600"),
    ("Title", NONE, "x" * 2000, "x" * 2000),
    ("Cities", (AMS,), 1, 1),             # a set's value at an element is its membership
    ("Hubs", (PAR,), 1, 1),
    ("CoreHubs", (AMS,), 1, 1),
])
def test_add_value_converts_by_storage_kind(api, el, name, tuple_, value, expected):
    api.add_value(name, el.tuple(*tuple_), value, {})
    result = api.get_value(name, el.tuple(*tuple_))
    assert result == expected and type(result) is type(expected)


@pytest.mark.parametrize("options, amsterdam_kept", [
    ({}, False),
    ({"update": False}, False),
    ({"update": None}, False),
    ({"update": True}, True),
    ({"update": 1}, True),
    ({"mapping": {}}, False),
])
def test_add_value_empties_the_identifier_first_unless_updating(api, el, options, amsterdam_kept):
    api.add_value("Demand", el.tuple(PAR), 30.0, options)
    assert api.get_value("Demand", el.tuple(PAR)) == 30.0
    assert api.get_value("Demand", el.tuple(AMS)) == (10.0 if amsterdam_kept else 0.0)


@pytest.mark.parametrize("name, value, error, message", [
    ("Title", 5, RuntimeError, None),                # the value's kind does not fit the storage kind
    ("Rate", "2.5", RuntimeError, None),
    ("Rate", 2 ** 40, RuntimeError, None),         # beyond 32 bits: the object itself arrives
    ("Count", 2 ** 40, RuntimeError, None),
    ("Count", "7", RuntimeError, None),
    ("Title", "\ud800", RuntimeError, None),        # no wide string holds a lone surrogate
    ("Count", datetime(2024, 1, 1), RuntimeError, None),  # not an element parameter of a calendar
    ("Count", 1e20, VelmoPyException, r"^\[add_value\] Value 1e\+20 does not fit the integer identifier 'Count'$"),
    ("Count", -2147483649.0, VelmoPyException, "does not fit the integer identifier 'Count'"),
    ("Count", math.inf, VelmoPyException, r"Value inf does not fit"),
    ("Count", math.nan, VelmoPyException, r"Value nan does not fit"),
])
def test_add_value_refuses_a_value_before_emptying(api, standin, name, value, error, message):
    before = api.get_value(name, int_vector())
    standin.log()
    with pytest.raises(error, match=message):
        api.add_value(name, int_vector(), value, {})
    assert standin.calls("VelmoIdentifierEmpty") == []
    assert api.get_value(name, int_vector()) == before


def test_add_value_converts_the_update_option_before_emptying(api):
    with pytest.raises(RuntimeError, match="Unable to cast"):
        api.add_value("Rate", int_vector(), 1.0, {"update": "yes"})
    assert api.get_value("Rate", int_vector()) == 0.25


@pytest.mark.parametrize("key", ["udpate", "Update", 3])
def test_add_value_warns_of_an_unknown_option_and_ignores_it(api, el, key):
    with pytest.warns(UserWarning, match=re.escape(f"Unknown option {key!r} is ignored; the known options are")):
        api.add_value("Demand", el.tuple(PAR), 30.0, {key: True})
    assert api.get_values("Demand") == {"Paris": 30.0}  # emptied: the option was not "update"


@pytest.mark.parametrize("options", [{"mapping": {}}, {"extendType": 3, "validationType": None, "update": True}])
def test_add_value_takes_the_exchange_options_silently(api, el, options):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        api.add_value("Demand", el.tuple(PAR), 30.0, options)


class Failing(Exception):
    pass


class Undecided:
    def __bool__(self):
        raise Failing("no truth")


class Unprintable(datetime):
    def __str__(self):
        raise Failing("no text")


@pytest.mark.parametrize("name, value, options", [
    ("Rate", 1.0, {"update": Undecided()}),
    ("StartDay", Unprintable(1, 1, 1, 1, 0, tzinfo=timezone(timedelta(hours=5))), {}),  # shown in a refusal
])
def test_add_value_lets_the_callers_exception_through(api, name, value, options):
    before = api.get_values(name)
    with pytest.raises(Failing):
        api.add_value(name, int_vector(), value, options)
    assert api.get_values(name) == before


def test_add_value_refuses_other_storage_kinds(api, el):
    with pytest.raises(VelmoPyException, match=r"^\[add_value\] Invalid type assigned to identifier 'c'$"):
        api.add_value("c", el.tuple(AMS), 1, {})  # an index: no storage kind read


def test_add_value_of_an_element_number(api, el):
    api.add_value("Capital", int_vector(), el.number("Cities", "Berlin"), {})
    assert el.value_of("Capital", "Cities") == "Berlin"


P1_NUMBER = 4  # element numbers: Cities 1 to 3, then Products p1 to p3
REFUSED = pytest.mark.parametrize("name, tuple_, value, options, refusal", [
    # Elements the engine would refuse only after the emptying: refused before it.
    ("Demand", [P1_NUMBER], 1.0, {}, (VelmoPyException, 100, "Element 4 at position 1 of the tuple for identifier "
                                      "'Demand' is not in its index set 'c'")),
    ("Demand", [0], 1.0, {}, (VelmoPyException, 100, "Element 0 at position 1 of the tuple for identifier 'Demand' "
                              "is not in its index set 'c'")),
    ("Demand", [-1], 1.0, {}, (VelmoPyException, 100, "Element -1 at position 1 of the tuple for identifier "
                               "'Demand' is not in its index set 'c'")),
    ("Stock", [3, 1], 1, {}, (VelmoPyException, 100, "Element 1 at position 2 of the tuple for identifier 'Stock' "
                              "is not in its index set 'p'")),
    ("Hubs", [P1_NUMBER], 1, {}, (VelmoPyException, 100, "Element 4 at position 1 of the tuple for identifier "
                                  "'Hubs' is not in its index set 'Cities'")),
    ("CoreHubs", [3], 1, {}, (VelmoPyException, 100, "Element 3 at position 1 of the tuple for identifier 'CoreHubs' "
                              "is not in its index set 'Hubs'")),
    # A root set's own position: an element of another set would be refused once the set was emptied.
    ("Cities", [P1_NUMBER], 1, {}, (VelmoPyException, 100, "Element 4 at position 1 of the tuple for identifier "
                                    "'Cities' is not in its index set 'Cities'")),
    ("HubOf", [3], 3, {}, (VelmoPyException, 100, "Value 3 for identifier 'HubOf' is not an element of its range "
                           "set 'Hubs'")),
    ("Capital", [], 99999, {}, (VelmoPyException, 100, "Value 99999 for identifier 'Capital' is not an element of "
                                "its range set 'Cities'")),
    ("Capital", [], P1_NUMBER, {}, (VelmoPyException, 100, "Value 4 for identifier 'Capital' is not an element of "
                                    "its range set 'Cities'")),
    ("Capital", [], 0, {}, (VelmoPyException, 100, "Value 0 for identifier 'Capital' is not an element of its range "
                            "set 'Cities'")),
    ("WorkStart", [2], 99, {}, (VelmoPyException, 100, "Value 99 for identifier 'WorkStart' is not an element of its "
                                "range set 'WorkDays'")),  # 99: the day 2024-03-22 of Days
    # With "update" nothing is emptied: the engine's own refusal, named.
    ("Demand", [P1_NUMBER], 1.0, {"update": True}, (VelmoException, 403, "identifier 'Demand': Error code: 403, "
                                                    "message: element 4 ('p1') at position 1 is not in set 'Cities' "
                                                    "of 'Demand'")),
    ("HubOf", [3], 3, {"update": True}, (VelmoException, 404, "identifier 'HubOf': Error code: 404, message: value 3 "
                                         "('Paris') is not an element of 'Hubs', the range of 'HubOf'")),
    ("Fixed", [7], 0, {}, (VelmoException, 405, "identifier 'Fixed': Error code: 405, message: set 'Fixed' is "
                           "read-only")),
])


@REFUSED
def test_a_refused_add_value_changes_nothing(api, standin, name, tuple_, value, options, refusal):
    before = model_state(api)
    with pytest.raises(refusal[0]) as raised:
        api.add_value(name, int_vector(tuple_), value, options)
    assert raised.value.args == (f"[add_value] {refusal[2]}", refusal[1])
    assert model_state(api) == before


@pytest.mark.parametrize("function, call, message, emptied", [
    ("VelmoIdentifierEmpty", 1, "identifier 'Demand': Error code: 444, message: refused", False),
    ("VelmoAttributeDeclarationDomain", 1, "identifier 'Demand': Error code: 444, message: refused", False),
    ("VelmoValueRetrieveW", 1, "identifier 'Demand': Error code: 444, message: refused", False),
    ("VelmoValueAssignW", 1, "identifier 'Demand' was emptied, then the engine refused the value: Error code: 444, "
                             "message: refused", True),
])
def test_add_value_names_an_engine_failure_and_whether_it_emptied(api, standin, el, function, call, message,
                                                                  emptied):
    api.get_identifier_info("Demand", True)
    before = model_state(api)
    standin.inject_failure(function, call=call, code=444, text="refused")
    with pytest.raises(VelmoException) as raised:
        api.add_value("Demand", el.tuple(PAR), 30.0, {})
    assert raised.value.args == (f"[add_value] {message}", 444)
    standin.clear_failures()
    assert model_state(api) == ({**before, "Demand": {}} if emptied else before)


# A failure of a reader that add_value uses (of the identifier or of its range) is named by add_value
# and the identifier it was given, keeping the engine's code and text.
@pytest.mark.parametrize("function, nth, kind, failure", [
    ("VelmoAttributeRootDomain", 1, VelmoException,
     "Failed to read the calendar of identifier 'WorkDays': refused (error 444)"),
    ("VelmoAttributeElementRange", 1, VelmoException,
     "Failed to read the range set of identifier 'WorkStart': refused (error 444)"),
    ("VelmoValueResetHandle", 2, VelmoException, "Failed to start reading identifier 'WorkDays': refused (error 444)"),
    ("VelmoAttributeSlicing", 2, VelmoPyException, "Failed to read the attributes of identifier 'WorkDays': refused"),
])
def test_add_value_names_a_readers_failure(api, el, standin, function, nth, kind, failure):
    api.get_identifier_info("WorkStart", True)
    before = model_state(api)
    standin.inject_failure(function, call=nth, code=444, text="refused")
    with pytest.raises(kind) as raised:
        api.add_value("WorkStart", el.tuple(BER), datetime(2024, 1, 3), {})
    assert raised.value.args == (f"[add_value] identifier 'WorkStart': {failure}",
                                 444 if kind is VelmoException else 100)
    standin.clear_failures()
    assert model_state(api) == before


def test_add_value_checks_elements_only_when_it_empties(api, el, standin):
    api.get_identifier_info("HubOf", True)
    paris, amsterdam = el.tuple(PAR), el.number("Cities", "Amsterdam")
    standin.log()
    api.add_value("HubOf", paris, amsterdam, {"update": True})
    assert [call.function for call in standin.calls()] == ["VelmoAttributeDimension", "VelmoValueAssignW"]
    standin.log()
    api.add_value("HubOf", paris, amsterdam, {})
    assert [call.function for call in standin.calls()] == [
        "VelmoAttributeDimension", "VelmoAttributeDeclarationDomain", "VelmoValueRetrieveW",
        "VelmoAttributeElementRange", "VelmoValueRetrieveW", "VelmoIdentifierHandleDelete",
        "VelmoIdentifierHandleDelete", "VelmoIdentifierEmpty", "VelmoValueAssignW"]
    assert api.get_values("HubOf") == {"Paris": "Amsterdam"}


# ---- dates for element parameters of a calendar ------------------------------------------------

@pytest.mark.parametrize("name, tuple_, when, expected", [
    ("StartDay", NONE, datetime(2024, 3, 1), "2024-03-01"),
    ("StartDay", NONE, datetime(2024, 12, 31, 23, 59, 59), "2024-12-31"),
    ("WorkStart", (AMS,), datetime(2024, 1, 3), "2024-01-03"),  # a subset of the calendar as range
])
def test_add_value_of_a_date(api, el, name, tuple_, when, expected):
    api.add_value(name, el.tuple(*tuple_), when, {})
    assert el.value_of(name, "Days", el.tuple(*tuple_)) == expected


@pytest.mark.parametrize("when", [datetime(2023, 12, 31, 23, 59), datetime(2025, 1, 1), datetime(1, 1, 1)])
def test_add_value_of_a_date_outside_the_calendar_changes_nothing(api, el, standin, when):
    standin.log()
    with pytest.raises(VelmoPyException, match=rf"^\[add_value\] Date {when.isoformat(' ')} for identifier "
                                               r"'StartDay' is outside the calendar 'Days'$"):
        api.add_value("StartDay", int_vector(), when, {})
    assert standin.calls("VelmoIdentifierEmpty") == []
    assert el.value_of("StartDay", "Days") == "2024-01-02"


def test_add_value_of_a_date_the_engine_refuses(api, el, standin):
    standin.log()
    standin.inject_failure("VelmoSetDateToElement", code=407, text="no such date")
    with pytest.raises(VelmoException, match=r"^\[add_value\] identifier 'StartDay': Error code: 407, message: no "
                                             r"such date$"):
        api.add_value("StartDay", int_vector(), datetime(2024, 3, 1), {})
    assert standin.calls("VelmoIdentifierEmpty") == []
    assert el.value_of("StartDay", "Days") == "2024-01-02"


def test_add_value_of_a_date_outside_a_subset_range_is_refused_before_emptying(api, el, standin):
    standin.log()
    with pytest.raises(VelmoPyException, match=r"^\[add_value\] Date 2024-01-10 00:00:00 for identifier "
                                               r"'WorkStart' is outside the calendar 'WorkDays'$"):
        api.add_value("WorkStart", el.tuple(AMS), datetime(2024, 1, 10), {})
    assert standin.calls("VelmoIdentifierEmpty") == []
    assert el.value_of("WorkStart", "WorkDays", el.tuple(AMS)) == "2024-01-02"


@pytest.mark.parametrize("when, expected", [
    (datetime(2024, 3, 1, 23, 30), "2024-03-01"),                                   # naive: taken as UTC
    (datetime(2024, 1, 2, 23, 0, tzinfo=timezone(timedelta(hours=-5))), "2024-01-03"),  # 04:00 UTC
    (datetime(2024, 1, 3, 1, 0, tzinfo=timezone(timedelta(hours=2))), "2024-01-02"),    # 23:00 UTC
    (datetime(2024, 6, 1, 12, 0, tzinfo=timezone.utc), "2024-06-01"),
    (date(2024, 3, 1), "2024-03-01"),                                               # a date: its midnight
])
def test_add_value_of_a_date_takes_its_utc_instant(api, el, when, expected):
    api.add_value("StartDay", int_vector(), when, {})
    assert el.value_of("StartDay", "Days") == expected


def test_add_value_of_an_aware_date_outside_the_calendar_in_utc(api, el):
    when = datetime(2024, 12, 31, 22, 0, tzinfo=timezone(timedelta(hours=-3)))  # 2025-01-01 01:00 UTC
    with pytest.raises(VelmoPyException, match=r"^\[add_value\] Date 2025-01-01 01:00:00 for identifier 'StartDay' "
                                               r"is outside the calendar 'Days'$"):
        api.add_value("StartDay", int_vector(), when, {})
    assert el.value_of("StartDay", "Days") == "2024-01-02"


def test_add_value_of_an_aware_date_without_a_utc_instant(api, el):
    when = datetime(1, 1, 1, 1, 0, tzinfo=timezone(timedelta(hours=5)))  # before year 1 in UTC
    with pytest.raises(VelmoPyException, match=r"^\[add_value\] Date 0001-01-01 01:00:00\+05:00 for identifier "
                                               r"'StartDay' has no UTC time that a datetime holds$"):
        api.add_value("StartDay", int_vector(), when, {})
    assert el.value_of("StartDay", "Days") == "2024-01-02"


def test_add_value_of_something_else_than_a_date(api):
    with pytest.raises(AttributeError, match="year"):
        api.add_value("StartDay", int_vector(), None, {})


# ---- texts whole, and handles given back ----------------------------------------------------------

def attribute_round_trip(api, text):
    node = api.get_identifier_info("Rate", False).me_handle
    api.add_attribute(node, text, 7)
    return api.get_attribute(node, 7)


@pytest.mark.parametrize("round_trip", [
    lambda api, text: api.add_value("Title", int_vector(), text, {}) or api.get_value("Title", int_vector()),
    lambda api, text: api.add_value("Label", int_vector([3]), text, {}) or api.get_value("Label", int_vector([3])),
    attribute_round_trip,
    lambda api, text: api.add_set_values("Unicode", [text]) and api.get_exposed_identifiers("Unicode")[0],
    lambda api, text: api.add_set_values("Unicode", [text]) and api.get_set_values("Unicode")[0],
], ids=["get_value", "get_value at a tuple", "get_attribute", "get_exposed_identifiers", "get_set_values"])
@pytest.mark.parametrize("text", ["\ufeffabc", "\ufeff", "\ufeff\ufeffx", "a\ufeff"])
def test_a_leading_byte_order_mark_is_part_of_the_text(api, round_trip, text):
    assert round_trip(api, text) == text


# The readers' deletions, in order: the identifier's handle, its range set's handle, then (after
# the calendar test's own set handles, for HubOf) the range reader's handle.
@pytest.mark.parametrize("name, tuple_, call, nth", [
    ("HubOf", [3], lambda api, tuple_: api.get_value("HubOf", tuple_), 2),
    ("HubOf", [3], lambda api, tuple_: api.get_value("HubOf", tuple_), 3),
    ("StartDay", [], lambda api, tuple_: api.add_value("StartDay", tuple_, datetime(2024, 3, 1), {}), 1),
    ("StartDay", [], lambda api, tuple_: api.add_value("StartDay", tuple_, datetime(2024, 3, 1), {}), 2),
    ("StartDay", [], lambda api, tuple_: api.add_value("StartDay", tuple_, datetime(2024, 3, 1), {}), 3),
])
def test_a_handle_the_engine_keeps_is_reported(api, standin, capfd, name, tuple_, call, nth):
    api.get_identifier_info(name, True)
    capfd.readouterr()
    standin.log()
    standin.inject_failure("VelmoIdentifierHandleDelete", call=nth, code=444, text="busy")
    call(api, int_vector(tuple_))
    kept = [c.handle for c in standin.calls("VelmoIdentifierHandleDelete") if c.status != 1]
    assert capfd.readouterr().err == "Error deleting handle: Error code: 444, message: busy\n"
    assert len(kept) == 1 and standin.lib.VelmoIdentifierHandleDelete(kept[0]) == 1  # given back here


# ---- sets --------------------------------------------------------------------------------------

@pytest.mark.parametrize("name, expected", [
    ("Cities", ["Amsterdam", "Berlin", "Paris"]),
    ("Unicode", ["é", "日本", "a b"]),
    ("LongNames", [L255, L300]),
    ("Fixed", ["a", "b", "c"]),
    ("WorkDays", ["2024-01-02", "2024-01-03", "2024-01-04", "2024-01-05"]),
    ("c", ["Amsterdam", "Berlin", "Paris"]),  # an index: the elements of its set
])
def test_get_set_values(api, name, expected):
    assert api.get_set_values(name) == expected


def test_get_set_values_reads_a_long_name_again_once(api, standin):
    api.add_set_values("LongNames", ["n" * 1500, "short"])
    standin.log()
    assert api.get_set_values("LongNames") == ["n" * 1500, "short"]
    assert [(c.count, c.text_length) for c in standin.calls("VelmoSetOrdinalToNameW")] == [
        (1, 1024), (1, 1501), (2, 1501)]  # the grown buffer serves the rest of the set


def test_get_set_values_raises_a_failed_name_read(api, standin):
    api.get_identifier_info("Cities", True)
    standin.inject_failure("VelmoSetOrdinalToNameW", call=2, code=444, text="refused")
    with pytest.raises(VelmoException, match=r"^\[get_set_values\] identifier 'Cities': Error code: 444, message: "
                                             r"refused$"):
        api.get_set_values("Cities")


@pytest.mark.parametrize("name, names, expected", [
    ("Cities", ["Paris", "Rome"], ["Paris", "Rome"]),
    ("Cities", ["Rome", "Berlin"], ["Berlin", "Rome"]),  # in the order of the element numbers
    ("Cities", [], []),
    ("Unicode", ["日本", "\ufeffX", "ü"], ["日本", "\ufeffX", "ü"]),  # a leading U+FEFF is part of a name
    ("LongNames", [L300, "x" * 1023, "y" * 1024], [L300, "x" * 1023, "y" * 1024]),
    ("h", ["Paris", "Amsterdam"], ["Amsterdam", "Paris"]),  # an index writes its set
    ("ch", ["Amsterdam"], ["Amsterdam"]),
    ("c", ["Oslo", "Amsterdam"], ["Amsterdam", "Oslo"]),  # an index over a root set takes new names
])
def test_add_set_values_replaces_the_elements(api, name, names, expected):
    elements = api.add_set_values(name, names)
    assert isinstance(elements, int_vector) and len(elements) == len(names)
    assert api.get_set_values(name) == expected
    assert api.add_set_values(name, names) == elements  # each name keeps its element number


def test_add_set_values_keeps_element_numbers_of_known_names(api, el):
    berlin = el.number("Cities", "Berlin")
    assert api.add_set_values("Cities", ["Berlin"]) == int_vector([berlin])


def test_add_set_values_on_a_read_only_set_changes_nothing(api):
    with pytest.raises(VelmoException) as raised:
        api.add_set_values("Fixed", ["x"])
    assert raised.value.code == 405 and "'Fixed' is read-only" in str(raised.value)
    assert api.get_set_values("Fixed") == ["a", "b", "c"]


@pytest.mark.parametrize("name, names, refusal", [
    ("Hubs", ["Berlin", "Rome", "Amsterdam"], (VelmoPyException, 100, "Element 'Rome' is not an element of 'Cities', "
                                                                       "the superset of 'Hubs'")),
    ("Hubs", ["Berlin", "p1"], (VelmoPyException, 100, "Element 'p1' is not an element of 'Cities', the superset of "
                                                       "'Hubs'")),
    ("Hubs", ["Berlin", " Paris"], (VelmoPyException, 100, "Element ' Paris' is not an element of 'Cities', the "
                                                           "superset of 'Hubs'")),
    ("WorkDays", ["2024-01-02", "2025-01-01"], (VelmoPyException, 100, "Element '2025-01-01' is not an element of "
                                                                       "'Days', the superset of 'WorkDays'")),
    # The set written is checked whichever identifier names it: an index names its set.
    ("h", ["Berlin", "Rome"], (VelmoPyException, 100, "Element 'Rome' is not an element of 'Cities', the superset of "
                                                      "'Hubs', the set of index 'h'")),
    ("CoreHubs", ["Berlin", "Paris"], (VelmoPyException, 100, "Element 'Paris' is not an element of 'Hubs', the "
                                                              "superset of 'CoreHubs'")),
    ("ch", ["Amsterdam", "Paris"], (VelmoPyException, 100, "Element 'Paris' is not an element of 'Hubs', the superset "
                                                           "of 'CoreHubs', the set of index 'ch'")),
    ("w", ["2024-01-02", "2025-01-01"], (VelmoPyException, 100, "Element '2025-01-01' is not an element of 'Days', the "
                                                                "superset of 'WorkDays', the set of index 'w'")),
    ("Cities", ["Amsterdam", ""], (VelmoPyException, 100, "Element name 2 for set 'Cities' is empty")),
    ("Cities", ["Amsterdam", "Ber\0lin"], (VelmoPyException, 100, "Element name 2 for set 'Cities' holds a NUL "
                                                                  "character at position 3; the engine would take "
                                                                  "only the text before it")),
    ("Fixed", ["x"], (VelmoException, 405, "identifier 'Fixed': Error code: 405, message: set 'Fixed' is read-only")),
    ("Demand", ["x"], (VelmoPyException, 100, "Identifier 'Demand' is not a set")),
])
def test_a_refused_add_set_values_changes_nothing(api, same_handles, name, names, refusal):
    api.get_identifier_info(name, True)  # its handle stays with the catalogue: the domains' go back
    before = model_state(api)
    with pytest.raises(refusal[0]) as raised:
        same_handles(api.add_set_values, name, names)
    assert raised.value.args == (f"[add_set_values] {refusal[2]}", refusal[1])
    assert model_state(api) == before


def test_add_set_values_names_a_failure_after_the_emptying(api, standin):
    api.get_identifier_info("Hubs", True)
    before = model_state(api)
    standin.inject_failure("VelmoSetAddElementW", call=2, code=444, text="refused")
    with pytest.raises(VelmoException) as raised:
        api.add_set_values("Hubs", ["Berlin", "Paris", "Amsterdam"])
    assert raised.value.args == ("[add_set_values] identifier 'Hubs' was emptied, then the engine took the elements "
                                 "before 'Paris' and refused that one: Error code: 444, message: refused", 444)
    # Emptying Hubs took Amsterdam from it, and with it the values that pointed at Amsterdam, and
    # Berlin from its own subset.
    assert model_state(api) == {**before, "Hubs": ["Berlin"], "HubOf": {}, "CoreHubs": []}


@pytest.mark.parametrize("name", ["Demand", "Title", "StartDay", "Rate"])
def test_add_set_values_refuses_an_identifier_that_is_no_set(api, el, standin, name):
    api.get_identifier_info(name, True)
    standin.log()
    with pytest.raises(VelmoPyException, match=rf"^\[add_set_values\] Identifier '{name}' is not a set$"):
        api.add_set_values(name, [])
    assert standin.calls("VelmoIdentifierEmpty") == []
    assert api.get_value("Demand", el.tuple(AMS)) == 10.0


@pytest.mark.parametrize("names", ["Paris", None, [1]])
def test_add_set_values_takes_a_sequence_of_str(api, names):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        api.add_set_values("Cities", names)
