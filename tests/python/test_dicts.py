"""Dicts: get_values, add_values, and get_value of element parameters (node type 11), which gives what
get_values gives."""
import gc
import re
from datetime import datetime

import pytest

import velmopy_cpp
from conftest import SAMPLE_DATA, STANDIN_DIR, model_state
from standin_control import Elements
from velmopy_cpp import VelmoException, VelmoPyException, int_vector

D = datetime
WRITES = ("VelmoSetElementNumberW", "VelmoSetAddElementW", "VelmoSetAddElementRecursiveMulti", "VelmoValueAssignW",
          "VelmoValueAssignMultiW", "VelmoIdentifierEmpty")


@pytest.mark.parametrize("name, expected", [
    ("Big", {}),
    ("Rate", {(): 0.25}),
    ("Count", {(): 7.0}),                       # integers come back as floats
    ("Note", {(): None}),                       # no value: its empty text
    ("Demand", {"Amsterdam": 10.0, "Berlin": 20.0}),
    ("Flow", {("Amsterdam", "p1"): 1.5, ("Berlin", "p2"): 2.5, ("Paris", "p3"): 3.5}),
    ("Stock", {("Amsterdam", "p2"): 5.0, ("Paris", "p1"): 2.0}),
    ("Label", {"Amsterdam": "canal", "Berlin": "Spree-Ufer ü"}),
    ("Capital", {(): "Paris"}),
    ("HubOf", {"Amsterdam": "Amsterdam", "Paris": "Berlin"}),
    ("StartDay", {(): D(2024, 1, 2)}),
    ("WorkStart", {"Amsterdam": D(2024, 1, 2), "Berlin": D(2024, 1, 4)}),
    ("DailyCount", {D(2024, 1, 1): 3.0, D(2024, 2, 29): 5.0, D(2024, 12, 31): 9.0}),
])
def test_get_values(api, same_handles, name, expected):
    got = same_handles(api.get_values, name)
    assert got == expected
    assert [type(v) for v in got.values()] == [type(v) for v in expected.values()]
    assert list(got) == list(expected)  # row order


def test_an_empty_text_gives_none(api):
    paris = int_vector([3])  # Cities: Amsterdam 1, Berlin 2, Paris 3
    api.add_value("Label", paris, "", {"update": True})
    assert api.get_values("Label") == {"Amsterdam": "canal", "Berlin": "Spree-Ufer ü", "Paris": None}


def test_a_date_the_engine_cannot_give_raises_its_error(api, standin):
    standin.inject_failure("VelmoSetElementToDate", call=0, code=377, text="no time")
    with pytest.raises(VelmoException) as raised:
        api.get_values("WorkStart")
    assert raised.value.code == 377
    assert re.fullmatch(r"\[get_values\] Element \d+ of calendar WorkDays has no date: no time \(error 377\)",
                        str(raised.value))


def test_one_python_object_per_distinct_element(api, standin):
    standin.fill("Big", 3000)
    got = api.get_values("Big")
    keys = list(got)
    assert len(keys) == 3000
    assert keys[0][0] is keys[999][0]          # i0001 shared by its 1000 keys
    assert keys[0][1] is keys[1000][1]         # j0001 shared across rows of i0001 and i0002
    assert keys[0][0] is not keys[1000][0]


def test_get_values_never_writes(api, standin):
    api.get_identifier_info("HubOf", True)
    standin.log()
    api.get_values("HubOf")
    api.get_values("Flow")
    called = {call.function for call in standin.calls()}
    assert not called & set(WRITES)


def test_names_keep_their_blanks(standin, model_file):
    path = model_file({"name": "M", "type": "section", "children": [
        {"name": "S", "type": "set", "elements": [" x", "y\t", "a  b"]},
        {"name": "s", "type": "index", "set": "S"},
        {"name": "P", "type": "parameter", "index": ["s"], "values": [[" x", 1], ["y\t", 2], ["a  b", 3]]},
        {"name": "E", "type": "element_parameter", "range": "S", "node_type": 11, "value": " x"}]})
    connection = velmo_connection(path)
    try:
        assert connection.get_values("P") == {" x": 1.0, "y\t": 2.0, "a  b": 3.0}
        assert connection.get_value("E", int_vector()) == " x"
    finally:
        del connection
        gc.collect()


def velmo_connection(path):
    """A connection of its own on the model file `path`, walked."""
    connection = velmopy_cpp.VelmoAPI(str(STANDIN_DIR), str(path), None, False)
    connection.walk_model(0)
    return connection


# ---- get_value of node type 11: the value get_values gives, by the text rule ----------------------

AMS, BER, PAR = 1, 2, 3  # element numbers of Cities in the sample model


@pytest.mark.parametrize("name, tuple_, expected", [
    ("Capital", [], "Paris"),
    ("HubOf", [AMS], "Amsterdam"),
    ("HubOf", [PAR], "Berlin"),            # the value at the tuple, not the dict's first
    ("HubOf", [BER], ""),                  # no value there
    ("StartDay", [], D(2024, 1, 2)),       # a calendar element comes back as a datetime
    ("WorkStart", [AMS], D(2024, 1, 2)),
    ("WorkStart", [BER], D(2024, 1, 4)),
    ("WorkStart", [PAR], ""),
])
def test_get_value_of_node_type_11(api, same_handles, name, tuple_, expected):
    api.get_identifier_info(name, True)  # the catalogue's own handle stays
    got = same_handles(api.get_value, name, int_vector(tuple_))
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize("name, tuple_, message", [
    ("HubOf", [], "Identifier 'HubOf' has 1 index position, but the element tuple has 0 elements"),
    ("HubOf", [3, 3, 3], "Identifier 'HubOf' has 1 index position, but the element tuple has 3 elements"),
    ("Capital", [3], "Identifier 'Capital' has 0 index positions, but the element tuple has 1 element"),
])
def test_get_value_of_node_type_11_refuses_a_tuple_of_another_length(api, name, tuple_, message):
    with pytest.raises(VelmoPyException) as raised:
        api.get_value(name, int_vector(tuple_))
    assert raised.value.args == (f"[get_value] {message}", 100)


def test_get_value_of_node_type_11_reads_the_one_value(standin, model_file):
    path = model_file({"name": "M", "type": "section", "children": [
        {"name": "I", "type": "set", "elements": {"prefix": "i", "from": 1, "to": 5000, "width": 4}},
        {"name": "i", "type": "index", "set": "I"},
        {"name": "Pick", "type": "element_parameter", "range": "I", "index": ["i"]}]})
    connection = velmo_connection(path)
    try:
        standin.fill("Pick", 5000)
        connection.get_identifier_info("Pick", True)
        standin.log()
        assert connection.get_value("Pick", int_vector([4000])) == "i4000"
        assert [call.function for call in standin.calls("VelmoValueRetrieveW")] == ["VelmoValueRetrieveW"]
        assert standin.calls("VelmoValueNextMultiW") == []
    finally:
        del connection
        gc.collect()


@pytest.fixture
def node_11(standin, model_file):
    """A connection on a model of node-type-11 identifiers of every kind."""
    path = model_file({"name": "M", "type": "section", "children": [
        {"name": "Cities", "type": "set", "elements": ["Amsterdam", "Paris"]},
        {"name": "c", "type": "index", "set": "Cities"},
        {"name": "Days", "type": "calendar", "begin": "2024-01-01", "unit": "day", "count": 31,
         "format": "%Y-%m-%d"},
        {"name": "Capital", "type": "element_parameter", "range": "Cities", "value": "Paris"},
        {"name": "StartDay", "type": "element_parameter", "range": "Days", "value": "2024-01-02"},
        {"name": "R", "type": "parameter", "node_type": 11, "value": 0.5},
        {"name": "N", "type": "parameter", "node_type": 11, "storage": "integer", "value": 7},
        {"name": "D", "type": "parameter", "node_type": 11, "index": ["c"], "values": [["Paris", 1.5]]},
        {"name": "DI", "type": "parameter", "node_type": 11, "storage": "integer", "index": ["c"],
         "values": [["Paris", 3]]},
        {"name": "NoValue", "type": "element_parameter", "range": "Cities"},
        {"name": "NoNumber", "type": "parameter", "node_type": 11},
        {"name": "Set", "type": "set", "node_type": 11, "elements": ["x"]}]})
    connection = velmo_connection(path)
    yield connection
    del connection
    gc.collect()


@pytest.mark.parametrize("name, tuple_, failing, in_dict, expected", [
    ("Capital", [], None, "Paris", "Paris"),
    ("StartDay", [], None, D(2024, 1, 2), D(2024, 1, 2)),
    ("R", [], None, 0.5, "0.5"),                         # anything else: its str()
    ("N", [], None, 7.0, "7.0"),                         # numbers are the dict's floats
    ("D", [2], None, 1.5, "1.5"),
    ("D", [1], None, None, ""),                          # no value at the tuple
    ("DI", [2], None, 3.0, "3.0"),
    ("NoValue", [], None, None, ""),                     # a row whose element is 0
    ("NoNumber", [], None, 0.0, "0.0"),                  # a scalar's row holds the engine's reset value
])
def test_get_value_of_node_type_11_is_the_text_of_what_get_values_gives(standin, node_11, name, tuple_, failing,
                                                                        in_dict, expected):
    node_11.get_identifier_info(name, True)
    if failing:
        standin.inject_failure(failing, call=0, code=377)  # every call, for both reads
    key = () if not tuple_ else ("Amsterdam", "Paris")[tuple_[0] - 1]
    assert node_11.get_values(name).get(key) == in_dict
    got = node_11.get_value(name, int_vector(tuple_))
    assert got == expected and type(got) is type(expected)


def test_get_value_of_node_type_11_refuses_an_element_without_name(standin, node_11):
    node_11.get_identifier_info("Capital", True)
    standin.inject_failure("VelmoSetElementToNameW", call=0, code=377)
    with pytest.raises(VelmoPyException) as raised:
        node_11.get_value("Capital", int_vector())
    assert raised.value.args == ("[get_value] Element 2 of set Cities has no name: injected failure in "
                                 "VelmoSetElementToNameW (error 377)", 100)


def test_get_value_of_node_type_11_refuses_what_get_values_cannot_give(node_11):
    with pytest.raises(VelmoPyException, match=r"^\[get_value\] Invalid identifier type 1 for identifier 'Set'$"):
        node_11.get_value("Set", int_vector([1]))


@pytest.mark.parametrize("name, tuple_, failing, message", [
    ("HubOf", [PAR], "VelmoSetElementToNameW",
     "[get_value] Element 2 of set Hubs has no name"),
    ("WorkStart", [BER], "VelmoSetElementToDate",
     "[get_value] identifier 'WorkStart': Error code: 377, message: refused"),  # not taken for a value without one
    ("HubOf", [PAR], "VelmoValueRetrieveW",
     "[get_value] identifier 'HubOf': Error code: 377, message: refused"),
])
def test_get_value_of_node_type_11_at_a_tuple_raises_a_failed_read(api, standin, name, tuple_, failing, message):
    api.get_identifier_info(name, True)
    standin.inject_failure(failing, call=0, code=377, text="refused")
    with pytest.raises((VelmoPyException, velmopy_cpp.VelmoException)) as raised:
        api.get_value(name, int_vector(tuple_))
    assert str(raised.value) == message


def test_get_value_of_node_type_11_without_values_is_empty(api):
    api.identifier_empty(api.get_identifier_info("Capital", True).data_handle)
    assert api.get_value("Capital", int_vector()) == ""


def test_a_refused_read_raises(api, standin):
    api.get_identifier_info("Capital", True)
    standin.inject_failure("VelmoValueRetrieveW", code=377, text="disk gone")
    with pytest.raises(VelmoPyException, match=r"^\[get_value\] Failed to read values of identifier 'Capital': "):
        api.get_value("Capital", int_vector())


# ---- add_values --------------------------------------------------------------------------------

@pytest.mark.parametrize("name", SAMPLE_DATA)
def test_what_get_values_gives_goes_back_in(api, same_handles, name):
    before = api.get_values(name)
    same_handles(api.add_values, name, before, {})
    assert api.get_values(name) == before


@pytest.mark.parametrize("name, data, expected", [
    ("Demand", {"Paris": 1.5, "Amsterdam": 2}, {"Amsterdam": 2.0, "Paris": 1.5}),
    ("Stock", {("Paris", "p3"): 1.5, ("Berlin", "p1"): -2.5, ("Amsterdam", "p1"): 7},
     {("Amsterdam", "p1"): 7.0, ("Berlin", "p1"): -3.0, ("Paris", "p3"): 2.0}),  # halves away from zero
    ("Flow", {"ax": 1.0}, {("a", "x"): 1.0}),                                    # a str is a sequence of parts
    ("Label", {"Paris": "quai", "Berlin": "ü" * 300}, {"Berlin": "ü" * 300, "Paris": "quai"}),
    ("HubOf", {"Paris": "Amsterdam"}, {"Paris": "Amsterdam"}),
    ("Rate", {(): 3}, {(): 3.0}),
    ("DailyCount", {D(2024, 3, 1, 12): 4, "2024-01-05": 7}, {D(2024, 1, 5): 7.0, D(2024, 3, 1): 4.0}),
    ("WorkStart", {"Paris": D(2024, 1, 3)}, {"Paris": D(2024, 1, 3)}),
    ("Demand", {"Paris": None, "Berlin": 4}, {"Berlin": 4.0}),                   # None writes nothing
    ("Label", {b"K\xc3\xb6ln": b"Dom \xc3\xa9"}, {"Köln": "Dom é"}),              # bytes that are UTF-8
])
def test_add_values(api, same_handles, name, data, expected):
    same_handles(api.add_values, name, data, {})
    assert api.get_values(name) == expected


def test_aware_datetimes_are_converted_to_utc(api):
    from datetime import timedelta, timezone
    api.add_values("DailyCount", {D(2024, 3, 1, 23, tzinfo=timezone(timedelta(hours=-2))): 1}, {})
    assert api.get_values("DailyCount") == {D(2024, 3, 2): 1.0}


def test_update_keeps_the_other_values(api):
    api.add_values("Demand", {"Paris": 5}, {"update": True})
    assert api.get_values("Demand") == {"Amsterdam": 10.0, "Berlin": 20.0, "Paris": 5.0}


class FloatRaising:
    """A value whose conversion to float raises an exception of the given type (made anew each time:
    a kept one would keep its traceback, and the connection with it)."""

    def __init__(self, kind, text):
        self.kind, self.text = kind, text

    def __float__(self):
        raise self.kind(self.text)


@pytest.mark.parametrize("name, data, message", [
    ("Demand", {("Amsterdam", "p1"): 1}, "Key ('Amsterdam', 'p1') of identifier 'Demand' has 2 parts; "
                                         "the identifier has 1 indices"),
    ("Flow", {("Amsterdam", "p1", "x"): 1}, "Key ('Amsterdam', 'p1', 'x') of identifier 'Flow' has 3 parts; "
                                            "the identifier has 2 indices"),
    ("Flow", {"abc": 1}, "Key 'abc' of identifier 'Flow' has 3 parts; the identifier has 2 indices"),
    ("Rate", {"x": 1}, "Key 'x' of identifier 'Rate' has 1 parts; the identifier has 0 indices"),
    ("Stock", {("Paris", "p1"): 2147483647.5}, "Value 2147483647.5 for key ('Paris', 'p1') does not fit the "
                                               "integer identifier 'Stock' (32 bits)"),
    ("Stock", {("Paris", "p1"): float("nan")}, "Value nan for key ('Paris', 'p1') does not fit the integer "
                                               "identifier 'Stock' (32 bits)"),
    ("Count", {(): float("-inf")}, "Value -inf for key () does not fit the integer identifier 'Count' (32 bits)"),
    ("Count", {(): 10**400}, f"Value {10**400} for key () does not fit the integer identifier 'Count' (32 bits)"),
    ("Stock", {("Paris", "p1"): -10**400}, f"Value {-10**400} for key ('Paris', 'p1') does not fit the integer "
                                           "identifier 'Stock' (32 bits)"),
    ("Rate", {(): 10**400}, f"Value {10**400} for key () does not fit the identifier 'Rate' (64-bit float)"),
    ("Rate", {(): 10**5000}, "Value <int too large to show> for key () does not fit the identifier 'Rate' "
                             "(64-bit float)"),
    ("DailyCount", {"2025-01-01": 1}, "Key '2025-01-01' of identifier 'DailyCount' is neither a datetime nor an "
                                      "element of calendar Days"),
    ("DailyCount", {3: 1}, "Key 3 of identifier 'DailyCount' is neither a datetime nor an element of calendar Days"),
    ("Flow", {("Amsterdam", b"p\xff"): 1}, "Key part b'p\\xff' of key ('Amsterdam', b'p\\xff') of identifier 'Flow' "
                                           "is not UTF-8"),
    ("Demand", {b"Oslo\xff": 1}, "Key b'Oslo\\xff' of identifier 'Demand' is not UTF-8"),
    ("Label", {"Oslo": bytearray(b"\xff")}, "Value bytearray(b'\\xff') for key 'Oslo' of identifier 'Label' is "
                                             "not UTF-8"),
    # A character cut by the end of the text is no character: the text before it would name another.
    ("Demand", {b"Berlin\xc3": 3.0}, "Key b'Berlin\\xc3' of identifier 'Demand' is not UTF-8"),
    ("Demand", {b"Nowhere\xc3": 1.0}, "Key b'Nowhere\\xc3' of identifier 'Demand' is not UTF-8"),
    ("Flow", {("Berlin", b"p1\xe2\x82"): 1}, "Key part b'p1\\xe2\\x82' of key ('Berlin', b'p1\\xe2\\x82') of "
                                            "identifier 'Flow' is not UTF-8"),
    ("Label", {"Berlin": b"canal\xc3"}, "Value b'canal\\xc3' for key 'Berlin' of identifier 'Label' is not UTF-8"),
    ("HubOf", {"Paris": b"Berlin\xf0\x9f\x98"}, "Value b'Berlin\\xf0\\x9f\\x98' for key 'Paris' of identifier "
                                               "'HubOf' is not UTF-8"),
    # Two keys the cleaning makes one name would merge their rows.
    ("Demand", {" Oslo": 1.0, "Oslo": 2.0}, "[getElementFromRow] The texts ' Oslo' in row 0 and 'Oslo' in row 1 of "
                                            "column 'c' name one element of set Cities once their blanks and control "
                                            "characters are cleaned"),
    ("Demand", {"Os\tlo": 7, "Os\nlo": 8}, "[getElementFromRow] The texts 'Os\tlo' in row 0 and 'Os\nlo' in row 1 "
                                          "of column 'c' name one element of set Cities once their blanks and "
                                          "control characters are cleaned"),
    ("Demand", {"Berlin": 1.0, "Berlin ": 2.0}, "[getElementFromRow] The texts 'Berlin' in row 0 and 'Berlin ' in "
                                                "row 1 of column 'c' name one element of set Cities once their blanks "
                                                "and control characters are cleaned"),
    # The value's own conversion fails otherwise than "no number": its exception goes through.
    ("Demand", {"Oslo": FloatRaising(KeyError, "mine")}, (KeyError, "'mine'")),
    ("StartDay", {(): "someday"}, "Value 'someday' for key () of identifier 'StartDay' is neither a datetime nor "
                                  "an element of calendar Days"),
    ("DailyCount", {"2024-01-05\0junk": 3}, "A calendar element name for identifier 'DailyCount' holds a NUL "
                                            "character at position 10; the engine would take only the text before it"),
    ("Demand", {"Ams\0terdam": 1}, "[getElementFromRow] Element in row 0 of column 'c' contains a NUL character"),
    ("Demand", {"Oslo": "abc"}, "Value 'abc' for key 'Oslo' of identifier 'Demand' is no number"),
])
def test_refused_before_anything_is_emptied(api, same_handles, name, data, message):
    before = api.get_values(name)
    kind, message = message if isinstance(message, tuple) else (VelmoPyException, message)
    with pytest.raises(kind) as raised:
        same_handles(api.add_values, name, data, {})
    if kind is VelmoPyException:
        expected = message if message.startswith("[") else "[add_values] " + message
        assert raised.value.args == (expected, 100)
    else:
        assert str(raised.value) == message
    assert api.get_values(name) == before
    assert "Oslo" not in api.get_set_values("Cities")


# A calendar element named by its text: only the engine's word that the calendar has no such
# element is the caller's mistake; any other failure of the look-up is the engine's, with its code
# and text and the cell named, and so is a failure of the element's date. `failures` are injected
# for every call after the model was read (a second item: the engine's own error cannot be read
# either). A calendar element's number stands in the message as <its name>.
LOOKUP = "could not be looked up in calendar Days"


@pytest.mark.parametrize("name, data, failures, kind, code, message", [
    ("DailyCount", {"2024-01-01": 4}, [("VelmoSetNameToElementW", 377, "calendar index lost")], VelmoException, 377,
     f"Key '2024-01-01' of identifier 'DailyCount' {LOOKUP}: calendar index lost (error 377)"),
    ("StartDay", {(): "2024-01-05"}, [("VelmoSetNameToElementW", 377, "calendar index lost")], VelmoException, 377,
     f"Value '2024-01-05' for key () of identifier 'StartDay' {LOOKUP}: calendar index lost (error 377)"),
    ("DailyCount", {"2024-01-01": 4}, [("VelmoSetElementToDate", 377, "no time")], VelmoException, 377,
     "Element <2024-01-01> of calendar Days has no date: no time (error 377)"),
    ("DailyCount", {"2024-01-01": 4}, [("VelmoSetNameToElementW", 406, "gone"), ("VelmoAPILastErrorW", 0, "")],
     VelmoPyException, 100, f"Key '2024-01-01' of identifier 'DailyCount' {LOOKUP}: the engine's error could not "
                            "be read"),
    ("DailyCount", {"2024-01-01": 4}, [("VelmoSetNameToElementW", 406, "no such element")], VelmoPyException, 100,
     "Key '2024-01-01' of identifier 'DailyCount' is neither a datetime nor an element of calendar Days"),
    ("DailyCount", {"2025-01-01": 4}, [], VelmoPyException, 100,
     "Key '2025-01-01' of identifier 'DailyCount' is neither a datetime nor an element of calendar Days"),
], ids=["key look-up fails", "value look-up fails", "no date", "error unread", "engine knows no such element",
        "no such element"])
def test_a_calendar_element_the_engine_fails_to_look_up_is_its_failure(api, standin, same_handles, name, data,
                                                                        failures, kind, code, message):
    message = message.replace("<2024-01-01>", str(Elements(api, standin).number("Days", "2024-01-01")))
    before = model_state(api)
    for function, failure_code, text in failures:
        standin.inject_failure(function, call=0, code=failure_code, text=text)
    with pytest.raises(kind) as raised:
        same_handles(api.add_values, name, data, {})
    standin.clear_failures()
    assert type(raised.value) is kind
    assert raised.value.args == (f"[add_values] {message}", code)
    assert model_state(api) == before


def test_python_code_run_by_a_key_cannot_pull_the_dict_away(api):
    data = {}

    class Key:
        def __iter__(self):
            data.clear()  # the dict being read loses every entry
            return iter(("Amsterdam", "p1"))

    data[Key()] = 1.0
    data[("Berlin", "p2")] = 2.0
    api.add_values("Flow", data, {})
    assert api.get_values("Flow") == {("Amsterdam", "p1"): 1.0, ("Berlin", "p2"): 2.0}


def test_a_large_dict_round_trips(api, standin):
    standin.fill("Big", 100_000)
    data = api.get_values("Big")
    api.identifier_empty(api.get_identifier_info("Big", True).data_handle)
    api.add_values("Big", data, {})
    assert api.get_values("Big") == data


def test_a_connection_whose_engine_is_not_the_current_one_is_refused(script, tmp_path):
    import shutil
    for library in ("libvelmo3.so", "libSignalHub.so"):
        shutil.copy(STANDIN_DIR / library, tmp_path / library)
    done = script(f"""
        import velmopy_cpp
        from standin_control import SAMPLE_MODEL, STANDIN_DIR
        first = velmopy_cpp.VelmoAPI(str(STANDIN_DIR), str(SAMPLE_MODEL), None, False)
        first.walk_model(0)
        second = velmopy_cpp.VelmoAPI({str(tmp_path)!r}, str(SAMPLE_MODEL), None, False)
        second.walk_model(0)
        for call in (lambda: first.get_values("Demand"), lambda: first.get_values_dataframe_arrow("Demand", []),
                     lambda: first.add_values("Demand", {{"Paris": 1}}, {{}}),
                     lambda: first.get_value("Capital", velmopy_cpp.int_vector())):
            try:
                call()
                print("ran")
            except velmopy_cpp.VelmoPyException as e:
                print(str(e)[:str(e).index("]") + 1], "This connection's engine library" in str(e))
        print(second.get_values("Demand"))
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["[get_values] True", "[get_values_dataframe_arrow] True",
                                        "[add_values] True", "[get_value] True",
                                        "{'Amsterdam': 10.0, 'Berlin': 20.0}"]


def test_handles_go_back_to_the_engine_that_made_them(script, tmp_path):
    """Python code run during a call (a value's __float__) may make another connection current:
    the call's handles still go back to the engine that made them, and the other connection keeps
    its own."""
    import shutil
    for library in ("libvelmo3.so", "libSignalHub.so"):
        shutil.copy(STANDIN_DIR / library, tmp_path / library)
    done = script(f"""
        import velmopy_cpp
        from standin_control import SAMPLE_MODEL, STANDIN_DIR, Standin
        first_engine, second_engine = Standin(), Standin({str(tmp_path)!r})
        first = velmopy_cpp.VelmoAPI(str(STANDIN_DIR), str(SAMPLE_MODEL), None, False)
        first.walk_model(0)
        first.get_identifier_info("Demand", True)
        baseline = first_engine.live()
        connections = []

        class Late:
            def __float__(self):
                second = velmopy_cpp.VelmoAPI({str(tmp_path)!r}, str(SAMPLE_MODEL), None, False)
                second.walk_model(0)
                second.get_identifier_info("Demand", True)
                second.get_identifier_info("Rate", True)
                connections.append((second, second_engine.live()))
                return 4.0

        try:
            first.add_values("Demand", {{"Paris": 1.0, "Berlin": Late()}}, {{}})
        except velmopy_cpp.VelmoPyException as e:
            print(str(e)[:str(e).index("]") + 1])
        second, second_live = connections[0]
        print(first_engine.live() == baseline, second_engine.live() == second_live)
        print(second.data_version("Rate") >= 0, second.get_values("Demand"))
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["[add_values]", "True True", "True {'Amsterdam': 10.0, 'Berlin': 20.0}"]
