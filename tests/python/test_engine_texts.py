"""Texts for the engine, which takes them as NUL-terminated strings: a text with an embedded NUL
would reach it cut at the NUL, so every such text is refused before the engine sees it."""
import re

import pyarrow as pa
import pytest

from conftest import model_state
from velmopy_cpp import VelmoPyException, int_vector


LOOKS = {"VelmoAttributeDimension", "VelmoAttributeType"}  # what the identifier is: asked before its text


def node(api):
    return api.get_identifier_info("Rate", False).me_handle


@pytest.mark.parametrize("call, message, untouched", [
    (lambda api: api.add_value("Title", int_vector(), "ab\0cd", {}),
     "[add_value] The value for identifier 'Title' holds a NUL character at position 2",
     lambda api: api.get_value("Title", int_vector()) == "abc"),
    (lambda api: api.add_value("Title", int_vector(), "\0", {"update": True}),
     "[add_value] The value for identifier 'Title' holds a NUL character at position 0",
     lambda api: api.get_value("Title", int_vector()) == "abc"),
    (lambda api: api.add_set_values("Cities", ["Rome", "Pa\0ris"]),
     "[add_set_values] Element name 2 for set 'Cities' holds a NUL character at position 2",
     lambda api: api.get_set_values("Cities") == ["Amsterdam", "Berlin", "Paris"]),
    (lambda api: api.run_procedure("Solve", x=1.5, y=2, z="a\0b"),
     "[run_procedure] Argument 3 for procedure 'Solve' holds a NUL character at position 1",
     lambda api: True),
    (lambda api: api.add_attribute(node(api), "x\0y", 2),
     "[add_attribute] The text for attribute 2 holds a NUL character at position 1",
     lambda api: api.get_attribute(node(api), 2) == ""),
])
def test_texts_with_a_nul_never_reach_the_engine(api, standin, call, message, untouched):
    for name in ("Title", "Cities", "Solve"):
        api.get_identifier_info(name, True)
    live = standin.live()
    standin.log()
    with pytest.raises(VelmoPyException, match="^" + re.escape(message) + "; the engine would take only the text "
                                               "before it$"):
        call(api)
    assert [call.function for call in standin.calls() if call.function not in LOOKS] == []
    assert standin.live() == live
    assert untouched(api)



def table_with(column):
    return pa.table({"c": ["Paris"], column: [5.0]})


IDENTIFIER, SET, PROCEDURE = "The identifier name {}", "The set name {}", "The procedure name {}"
COLUMN, MAPPED = "The name of column 1, {},", "The identifier name {} that \"mapping\" gives for column 'D'"

# Every method that takes a name, and the two ways a table names an identifier (a column's name, a
# "mapping" value as str or bytes): the operation, the name before its NUL, how the refusal calls
# the name, and the call.
NAMED = [
    ("get_identifier_info", "Demand", IDENTIFIER, lambda api, n: api.get_identifier_info(n, True)),
    ("create_identifier", "Demand", IDENTIFIER, lambda api, n: api.create_identifier(n)),
    ("data_version", "Demand", IDENTIFIER, lambda api, n: api.data_version(n)),
    ("get_value", "Rate", IDENTIFIER, lambda api, n: api.get_value(n, int_vector())),
    ("add_value", "Rate", IDENTIFIER, lambda api, n: api.add_value(n, int_vector(), 1.0, {})),
    ("get_set_values", "Cities", SET, lambda api, n: api.get_set_values(n)),
    ("add_set_values", "Cities", SET, lambda api, n: api.add_set_values(n, ["Rome"])),
    ("get_exposed_identifiers", "Cities", SET, lambda api, n: api.get_exposed_identifiers(n)),
    ("create_procedure", "Solve", PROCEDURE, lambda api, n: api.create_procedure(n)),
    ("run_procedure", "Solve", PROCEDURE, lambda api, n: api.run_procedure(n, x=1.5, y=2)),
    ("get_values", "Demand", IDENTIFIER, lambda api, n: api.get_values(n)),
    ("get_values_dataframe_arrow", "Demand", IDENTIFIER, lambda api, n: api.get_values_dataframe_arrow(n, [])),
    ("add_values", "Demand", IDENTIFIER, lambda api, n: api.add_values(n, {"Paris": 5.0}, {})),
    ("add_values_dataframe_arrow", "Demand", IDENTIFIER,
     lambda api, n: api.add_values_dataframe_arrow(n, table_with("Demand"), {})),
    ("multi_add_values_dataframe_arrow", "Demand", COLUMN,
     lambda api, n: api.multi_add_values_dataframe_arrow(table_with(n), {})),
    ("add_values_dataframe_arrow", "Demand", COLUMN,
     lambda api, n: api.add_values_dataframe_arrow("Demand", table_with(n), {})),
    ("multi_add_values_dataframe_arrow", "Demand", MAPPED,
     lambda api, n: api.multi_add_values_dataframe_arrow(table_with("D"), {"mapping": {"D": n}})),
    ("add_values_dataframe_arrow", "Demand", MAPPED,
     lambda api, n: api.add_values_dataframe_arrow("Demand", table_with("D"), {"mapping": {"D": n}})),
    ("multi_add_values_dataframe_arrow", "Demand", MAPPED,
     lambda api, n: api.multi_add_values_dataframe_arrow(table_with("D"), {"mapping": {"D": n.encode()}})),
]


@pytest.mark.parametrize("tail", ["y", ""])
@pytest.mark.parametrize("operation, base, what, call", NAMED,
                         ids=[f"{row[0]}-{row[2].split()[1]}-{i}" for i, row in enumerate(NAMED)])
def test_a_name_holding_a_nul_is_refused_by_every_method_before_the_engine_sees_it(api, standin, operation, base,
                                                                                   what, call, tail):
    name = base + "\0" + tail
    before = model_state(api)
    live = standin.live()
    standin.log()
    with pytest.raises(VelmoPyException) as raised:
        call(api, name)
    shown = "'" + name.replace("\0", "\\0") + "'"
    assert raised.value.args == (f"[{operation}] {what.format(shown)} holds a NUL character at position {len(base)}; "
                                 "the engine would take only the text before it", 100)
    assert standin.calls() == []
    assert standin.live() == live
    standin.log(enable=False)
    assert model_state(api) == before


def test_a_mapped_name_of_a_dict_holding_a_nul_never_reaches_the_engine(api, standin):
    # The dict's own identifier is asked for its domain first; the mapped name is refused after that.
    before = model_state(api)
    live = standin.live()
    standin.log()
    with pytest.raises(VelmoPyException, match=re.escape(
            "[add_values] The identifier name 'Flow\\0y' that \"mapping\" gives for column 'Demand' holds a NUL "
            "character at position 4")):
        api.add_values("Demand", {"Paris": 5.0}, {"mapping": {"Demand": "Flow\0y"}})
    assert "Flow" not in [call.text for call in standin.calls()]
    assert standin.live() == live
    standin.log(enable=False)
    assert model_state(api) == before
