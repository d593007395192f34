"""Texts for the engine, which takes them as NUL-terminated strings: a text with an embedded NUL
would reach it cut at the NUL, so every such text is refused before the engine sees it."""
import re

import pytest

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
    (lambda api: api.create_procedure("Solve\0"),
     "[create_procedure] The procedure name 'Solve\\0' holds a NUL character at position 5",
     lambda api: True),
    (lambda api: api.create_identifier("Demand\0junk"),
     "[create_identifier] The identifier name 'Demand\\0junk' holds a NUL character at position 6",
     lambda api: True),
    (lambda api: api.get_exposed_identifiers("Cities\0"),
     "[get_exposed_identifiers] The set name 'Cities\\0' holds a NUL character at position 6",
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
