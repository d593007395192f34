"""The model walk, the identifier catalogue, node attributes and the thin engine calls."""
import gc

import pytest

from conftest import STANDIN_DIR, connect
from velmopy_cpp import VelmoAPI, VelmoException, VelmoPyException, int_vector

LONG_NAME = "Long" + "N" * 296  # 300 characters


def node_type(api, name):
    return api.get_identifier_info(name, False).me_type


def test_walk_records_every_root_and_node_types(api):
    expected = {"Main": 200, "Sets": 200, "Cities": 1, "c": 4, "Loose": 4, "Rate": 10, "Solve": 100,
                "Library": 200, "LibParam": 10}
    assert {name: node_type(api, name) for name in expected} == expected


def test_walk_skips_the_children_of_procedures(api):
    with pytest.raises(VelmoPyException, match="^\\[get_identifier_info\\] Identifier not found: SolveLocal$"):
        api.get_identifier_info("SolveLocal", False)


def test_walk_goes_past_a_node_without_type(api):
    assert node_type(api, "Broken") == 0  # the engine's code 202 is ignored
    assert node_type(api, "BrokenChild") == 10


def test_walk_records_names_longer_than_255_characters_whole(api, standin):
    assert node_type(api, LONG_NAME) == 200
    with pytest.raises(VelmoPyException):
        api.get_identifier_info(LONG_NAME[:255], False)
    standin.log()
    api.walk_model(0)
    reads = [call.text_length for call in standin.calls("VelmoMeRelativeNameW")]
    assert reads.count(256) == len(reads) - 1 and reads.count(301) == 1  # read again once, with room for it


def test_walk_from_a_node_replaces_root_0(standin):
    standin.reset()
    fresh = connect()
    try:
        with pytest.raises(VelmoPyException, match="Identifier not found: Rate$"):
            fresh.get_identifier_info("Rate", False)  # nothing walked yet
        standin.log()
        fresh.walk_model(standin.node("Data"))
        opened = [call.count for call in standin.calls("VelmoMeOpenRoot")]
        assert opened[0] != 0 and 0 not in opened and opened[1:-1] == [1]  # access codes around root 1
        assert node_type(fresh, "Rate") == 10 and node_type(fresh, "LibParam") == 10
        for not_walked in ["Main", "Cities", "Solve"]:
            with pytest.raises(VelmoPyException):
                fresh.get_identifier_info(not_walked, False)
    finally:
        standin.log(enable=False)
        del fresh
        gc.collect()


def test_walk_stops_at_any_other_failure(api, standin):
    standin.inject_failure("VelmoMeType", call=3, code=500, text="lost")
    standin.log()
    with pytest.raises(VelmoException, match="^Error code: 500, message: lost$"):
        api.walk_model(0)
    assert [call.count for call in standin.calls("VelmoMeOpenRoot")][1:] == [0]  # no further root, no closing call


def test_walking_again_keeps_handles(api):
    handle = api.get_identifier_info("Rate", True).data_handle
    api.walk_model(0)
    assert api.get_identifier_info("Rate", False).data_handle == handle


def test_data_handle_and_attributes_on_first_use(api, standin):
    standin.log()
    info = api.get_identifier_info("Demand", True)
    assert [call.function for call in standin.calls()] == [
        "VelmoIdentifierHandleCreateW", "VelmoValueCard", "VelmoAttributeFlagsGet", "VelmoAttributeType",
        "VelmoAttributeStorage"]
    assert info.data_handle == standin.calls()[0].handle
    assert (info.dimension, info.storage_type) == (2, 1)
    standin.log()
    again = api.get_identifier_info("Demand", True)
    assert standin.calls() == []  # recorded: no engine call
    assert again.data_handle == info.data_handle


@pytest.mark.parametrize("function", ["VelmoIdentifierHandleCreateW", "VelmoValueCard", "VelmoAttributeFlagsGet",
                                      "VelmoAttributeType", "VelmoAttributeStorage"])
def test_a_failed_first_use_leaves_the_entry_as_it_was(api, standin, function):
    live = standin.live()
    standin.inject_failure(function, code=444, text="refused")
    with pytest.raises(VelmoException) as raised:
        api.get_identifier_info("Demand", True)
    assert raised.value.args == ("[get_identifier_info] identifier 'Demand': Error code: 444, message: refused", 444)
    entry = api.get_identifier_info("Demand", False)
    assert [entry.data_handle, entry.dimension, entry.flags, entry.velmo_type, entry.storage_type] == [-1, 0, 0, 0, 0]
    assert standin.live() == live  # the new handle went back
    standin.clear_failures()
    entry = api.get_identifier_info("Demand", True)  # tried again
    assert (entry.dimension, entry.velmo_type, entry.storage_type) == (2, 30, 1)
    assert api.get_value("Demand", int_vector([1])) == 10.0


def test_without_create_handles_nothing_is_created(api, standin):
    standin.log()
    for name in ["Rate", "Solve", "c"]:
        info = api.get_identifier_info(name, False)
        assert (info.data_handle, info.procedure_handle) == (-1, -1)
    assert standin.calls() == []


def test_returned_records_are_copies(api):
    before = api.get_identifier_info("Rate", False)
    after = api.get_identifier_info("Rate", True)
    assert before.data_handle == -1 and after.data_handle != -1


@pytest.mark.parametrize("name, has_data, has_procedure", [
    ("c", True, False),        # attribute-gated node whose attribute names a set
    ("Loose", False, False),   # the same node type with an empty attribute
    ("Solve", False, True),
    ("Main", False, False),    # a section: nothing to create
])
def test_handles_by_node_type(api, name, has_data, has_procedure):
    info = api.get_identifier_info(name, True)
    assert (info.data_handle != -1, info.procedure_handle != -1) == (has_data, has_procedure)


def test_attribute_gated_node_without_handle_is_read_again(api, standin):
    standin.log()
    api.get_identifier_info("Loose", True)
    api.get_identifier_info("Loose", True)
    assert [call.count for call in standin.calls("VelmoMeGetAttributeW")] == [60, 60]


@pytest.mark.parametrize("extra_handle_flag, flags", [(False, 72), (True, 8264)])
def test_handle_flags(standin, extra_handle_flag, flags):
    standin.reset()
    connection = connect(extra_handle_flag)
    connection.walk_model(0)
    standin.log()
    connection.get_identifier_info("Rate", True)
    connection.create_identifier("Title")
    assert [call.flags for call in standin.calls("VelmoIdentifierHandleCreateW")] == [flags, flags]
    standin.log(enable=False)
    del connection
    gc.collect()


@pytest.mark.parametrize("length, reads", [(0, 1), (511, 1), (512, 2), (600, 2), (5000, 2)])
def test_attributes_longer_than_511_are_read_again(api, standin, length, reads):
    node = api.get_identifier_info("Rate", False).me_handle
    text = ("é日" * length)[:length]
    api.add_attribute(node, text, 7)
    standin.log()
    assert api.get_attribute(node, 7) == text
    assert [call.text_length for call in standin.calls("VelmoMeGetAttributeW")] == [512, length + 1][:reads]


def test_attribute_of_the_sample_model(api):
    inner = api.get_identifier_info("Inner", False).me_handle
    assert api.get_attribute(inner, 2) == "attribute " * 60
    assert api.get_attribute(inner, 3) == ""


def test_attribute_failures_are_engine_errors(api):
    with pytest.raises(VelmoException, match="^Error code: 402, message: unknown node handle 12345678$"):
        api.get_attribute(12345678, 2)
    with pytest.raises(VelmoException) as caught:
        api.add_attribute(api.get_identifier_info("Rate", False).me_handle, "x", 0)
    assert caught.value.code == 411


def test_exposed_identifiers(api, standin):
    before = standin.live()
    assert api.get_exposed_identifiers("Unicode") == ["é", "日本", "a b"]
    assert [len(name) for name in api.get_exposed_identifiers("LongNames")] == [255, 300]
    assert api.get_exposed_identifiers("FixedHubs") == ["Paris"]
    assert standin.live() == before


def test_exposed_identifiers_of_a_set_never_walked(standin):
    standin.reset()
    fresh = connect()
    assert fresh.get_exposed_identifiers("Cities") == ["Amsterdam", "Berlin", "Paris"]
    del fresh
    gc.collect()


def test_exposed_identifiers_reads_a_long_name_again(standin, model_file):
    long_name = "é" * 1500
    path = model_file({"name": "S", "type": "set", "elements": ["a", long_name, "b"]})
    standin.reset()
    connection = VelmoAPI(str(STANDIN_DIR), str(path), None, False)
    standin.log()
    assert connection.get_exposed_identifiers("S") == ["a", long_name, "b"]
    assert [(call.count, call.text_length) for call in standin.calls("VelmoSetOrdinalToNameW")] == [
        (1, 1024), (2, 1024), (2, 1501), (3, 1501)]
    standin.log(enable=False)
    del connection
    gc.collect()


@pytest.mark.parametrize("function, call", [
    ("VelmoValueCard", 1),
    ("VelmoSetOrdinalToNameW", 1),
    ("VelmoSetOrdinalToNameW", 3),
])
def test_exposed_identifiers_failures_delete_the_handle(api, standin, function, call):
    before = standin.live()
    standin.inject_failure(function, call=call, code=444, text="refused")
    with pytest.raises(VelmoException, match="^Error code: 444, message: refused$"):
        api.get_exposed_identifiers("Cities")
    assert standin.live() == before


def test_exposed_identifiers_of_an_unknown_set(api, standin):
    before = standin.live()
    with pytest.raises(VelmoException) as caught:
        api.get_exposed_identifiers("Nowhere")
    assert caught.value.code == 401 and standin.live() == before


def test_create_identifier_counts_a_new_handle_each_time(api, standin):
    before = standin.live()
    first, second = api.create_identifier("Rate"), api.create_identifier("Rate")
    assert first != second and standin.live()[0] == before[0] + 2


def test_cardinality_is_the_full_dimension(api):
    assert api.get_identifier_cardinality(api.create_identifier("Flow")) == 2
    assert api.get_identifier_cardinality(api.create_identifier("Rate")) == 0
    with pytest.raises(VelmoException):
        api.get_identifier_cardinality(-1)


def test_identifier_empty_and_data_version(api, standin):
    version = api.data_version("Demand")
    handle = api.get_identifier_info("Demand", False).data_handle
    standin.log()
    api.identifier_empty(handle)
    assert [call.handle for call in standin.calls("VelmoIdentifierEmpty")] == [handle]
    assert api.data_version("Demand") > version
    with pytest.raises(VelmoException):
        api.identifier_empty(-1)


def test_data_version_of_a_name_not_walked(api):
    with pytest.raises(VelmoPyException, match="Identifier not found: Nowhere$"):
        api.data_version("Nowhere")
