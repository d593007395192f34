"""What Python sees of velmopy_cpp: module attributes, classes, argument conversions."""
import gc

import pytest

import velmopy_cpp
from conftest import SAMPLE_MODEL, STANDIN_DIR


def test_module_attributes_in_creation_order():
    names = [name for name in vars(velmopy_cpp) if not name.startswith("__")]
    assert names == ["int_vector", "all_model_identifiers_map", "KeysView", "ValuesView", "ItemsView",
                     "identifier_info", "VelmoAPI", "VelmoException", "VelmoPyException"]


def test_get_current_velmo_api_is_a_static_method_of_the_class():
    assert not hasattr(velmopy_cpp, "get_current_velmo_api")
    assert isinstance(vars(velmopy_cpp.VelmoAPI)["get_current_velmo_api"], staticmethod)


def test_velmo_api_methods_built_so_far_in_order():
    methods = [name for name in vars(velmopy_cpp.VelmoAPI) if not name.startswith("_")]
    assert methods == ["add_attribute", "get_attribute", "create_procedure", "run_procedure", "create_identifier",
                       "data_version", "get_value", "add_value", "get_set_values", "add_set_values", "get_values",
                       "get_values_dataframe_arrow", "add_values_dataframe_arrow", "multi_add_values_dataframe_arrow",
                       "add_values", "identifier_empty", "get_identifier_cardinality", "get_exposed_identifiers",
                       "walk_model", "get_identifier_info", "get_current_velmo_api"]


@pytest.mark.parametrize("method, signature", [
    ("run_procedure", "run_procedure(self: velmopy_cpp.VelmoAPI, arg0: str, **kwargs) -> int"),
    ("get_identifier_info", "get_identifier_info(self: velmopy_cpp.VelmoAPI, arg0: str, arg1: bool) "
                            "-> velmopy_cpp.identifier_info"),
    ("get_exposed_identifiers", "get_exposed_identifiers(self: velmopy_cpp.VelmoAPI, arg0: str) -> list[str]"),
    ("get_value", "get_value(self: velmopy_cpp.VelmoAPI, arg0: str, arg1: velmopy_cpp.int_vector) "
                  "-> str | float | int | object"),
    ("add_value", "add_value(self: velmopy_cpp.VelmoAPI, arg0: str, arg1: velmopy_cpp.int_vector, "
                  "arg2: str | float | int | object, arg3: dict) -> None"),
    ("add_values_dataframe_arrow",
     "add_values_dataframe_arrow(self: velmopy_cpp.VelmoAPI, arg0: str, arg1: object, arg2: dict) -> None"),
    ("multi_add_values_dataframe_arrow",
     "multi_add_values_dataframe_arrow(self: velmopy_cpp.VelmoAPI, arg0: object, arg1: dict) -> None"),
])
def test_parameters_are_positional_and_unnamed(method, signature):
    assert getattr(velmopy_cpp.VelmoAPI, method).__doc__.strip() == signature


def test_identifier_info_has_no_constructor_and_read_only_fields(api):
    with pytest.raises(TypeError, match=": No constructor defined!$"):
        velmopy_cpp.identifier_info()
    info = api.get_identifier_info("Rate", False)
    fields = [name for name in vars(velmopy_cpp.identifier_info) if not name.startswith("_")]
    assert fields == ["me_handle", "me_type", "data_handle", "velmo_type", "dimension", "flags", "storage_type",
                      "procedure_handle", "procedure_args_types"]
    for field in fields:
        with pytest.raises(AttributeError):
            setattr(info, field, 1)
    with pytest.raises(AttributeError):
        info.new_attribute = 1


def test_new_record_values(api):
    info = api.get_identifier_info("Rate", False)  # walked, no handle asked for
    assert (info.data_handle, info.procedure_handle) == (-1, -1)
    assert (info.velmo_type, info.dimension, info.flags, info.storage_type) == (0, 0, 0, 0)
    assert list(info.procedure_args_types) == []
    assert info.me_handle != 0 and info.me_type == 10


def test_procedure_args_types_is_an_int_vector_inside_its_record(api):
    info = api.get_identifier_info("Solve", True)
    types = info.procedure_args_types
    assert isinstance(types, velmopy_cpp.int_vector)
    del info  # the vector keeps its record alive
    types.append(7)
    assert list(types) == [1, 2, 0x14, 0x81, 7]


def test_int_vector_behaves_as_a_list_of_int():
    v = velmopy_cpp.int_vector([1, 2, 3])
    assert repr(v) == "int_vector[1, 2, 3]"
    assert v == velmopy_cpp.int_vector((1, 2, 3)) and v != velmopy_cpp.int_vector()
    v.extend(range(4, 6))
    v[-1] = 9
    del v[0]
    assert list(v) == [2, 3, 4, 9] and v[1:3] == velmopy_cpp.int_vector([3, 4])
    assert v.pop() == 9 and 4 in v and len(v) == 3
    with pytest.raises(IndexError):
        v[10]
    with pytest.raises(ValueError):
        v.remove(42)


def test_identifier_map_holds_copies_and_refers_to_its_entries(api):
    catalogue = velmopy_cpp.all_model_identifiers_map()
    info = api.get_identifier_info("Rate", False)
    catalogue["Rate"] = info
    assert "Rate" in catalogue and 1 not in catalogue and len(catalogue) == 1
    assert list(catalogue) == ["Rate"] and list(catalogue.keys()) == ["Rate"]
    assert type(catalogue.keys()).__name__ == "KeysView"
    # A key that no entry can have, a text with a lone surrogate included, is simply absent.
    assert "Rate" in catalogue.keys() and not any(k in catalogue.keys() or k in catalogue
                                                  for k in (1, "\ud800", "Nope"))
    assert [v.me_handle for v in catalogue.values()] == [info.me_handle]
    assert [(k, v.me_type) for k, v in catalogue.items()] == [("Rate", 10)]
    with pytest.raises(KeyError):
        catalogue["Nope"]
    del catalogue["Rate"]
    assert not catalogue


@pytest.mark.parametrize("arguments", [
    ("Rate", "yes"),             # bool expected: a str has no truth conversion of its own
    (b"Rate", True),             # str expected: bytes refused
    ("Rate",),                   # too few
])
def test_arguments_that_do_not_convert_are_type_errors(api, arguments):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        api.get_identifier_info(*arguments)


def test_no_keyword_arguments_outside_run_procedure(api):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        api.walk_model(root=0)


@pytest.mark.parametrize("value", [1.0, 2**31, "1", None])
def test_int_parameters_refuse_floats_and_out_of_range(api, value):
    with pytest.raises(TypeError):
        api.get_identifier_cardinality(value)


def test_int_parameters_take_objects_with_an_index():
    class Index:
        def __index__(self):
            return -1

    v = velmopy_cpp.int_vector()
    v.append(Index())  # the same int conversion as every int parameter
    assert list(v) == [-1]


def test_constructor_argument_types(standin):
    standin.reset()
    # bytes or bytearray engine folder accepted; the project command must be str.
    velmopy_cpp.VelmoAPI(bytes(STANDIN_DIR), str(SAMPLE_MODEL), None, False)
    velmopy_cpp.VelmoAPI(bytearray(bytes(STANDIN_DIR)), str(SAMPLE_MODEL), None, None)
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        velmopy_cpp.VelmoAPI(str(STANDIN_DIR), bytes(SAMPLE_MODEL), None, False)
    with pytest.raises(TypeError):
        velmopy_cpp.VelmoAPI(str(STANDIN_DIR), str(SAMPLE_MODEL), None, False, engine_folder="")


@pytest.mark.parametrize("change, rest", [
    (lambda v: v.clear(), []),
    (lambda v: v.extend(range(10_000)), [2, 3, *range(10_000)]),  # grown: the buffer moved
    (lambda v: v.pop(), [2]),
])
def test_int_vector_iterators_go_by_position(change, rest):
    v = velmopy_cpp.int_vector([1, 2, 3])
    it = iter(v)
    assert next(it) == 1
    change(v)
    assert list(it) == rest


@pytest.mark.parametrize("view", [iter, lambda m: iter(m.keys()), lambda m: iter(m.values()),
                                  lambda m: iter(m.items())])
@pytest.mark.parametrize("change", ["delete", "insert", "replace"])
def test_identifier_map_iterators_refuse_a_changed_map(api, view, change):
    catalogue = velmopy_cpp.all_model_identifiers_map()
    for name in ("Rate", "Count", "Title"):
        catalogue[name] = api.get_identifier_info(name, False)
    it = view(catalogue)
    next(it)
    if change in ("delete", "replace"):
        for name in list(catalogue):
            del catalogue[name]
    if change in ("insert", "replace"):
        for i in range(100):  # enough to make the table grow
            catalogue[f"n{i}"] = api.get_identifier_info("Rate", False)
    with pytest.raises(RuntimeError, match="^all_model_identifiers_map changed during iteration$"):
        next(it)


def test_identifier_map_iterators_go_through_an_unchanged_map(api):
    catalogue = velmopy_cpp.all_model_identifiers_map()
    names = {"Rate", "Count", "Title"}
    for name in names:
        catalogue[name] = api.get_identifier_info(name, False)
    assert set(catalogue) == set(catalogue.keys()) == names
    assert {k for k, _ in catalogue.items()} == names and len(list(catalogue.values())) == 3
    it = iter(catalogue)
    catalogue["Rate"] = api.get_identifier_info("Count", False)  # a value replaced: the keys stay
    assert len(list(it)) == 3
    assert next(iter(catalogue), None) is not None and list(iter(velmopy_cpp.all_model_identifiers_map())) == []


def test_identifier_map_keeps_entries_that_python_still_refers_to(api):
    catalogue = velmopy_cpp.all_model_identifiers_map()
    catalogue["Solve"] = api.get_identifier_info("Solve", True)
    catalogue["Rate"] = api.get_identifier_info("Rate", False)
    info = catalogue["Solve"]
    types = catalogue["Rate"].procedure_args_types
    for name in ("Solve", "Rate"):
        with pytest.raises(RuntimeError, match=rf"^all_model_identifiers_map: '{name}' cannot be deleted while an "
                                               r"identifier_info taken from it is in use$"):
            del catalogue[name]
    assert list(info.procedure_args_types) == [1, 2, 0x14, 0x81] and list(types) == []
    del info, types
    gc.collect()
    del catalogue["Solve"], catalogue["Rate"]
    assert not catalogue


@pytest.mark.parametrize("use", [
    lambda: velmopy_cpp.VelmoAPI.__new__(velmopy_cpp.VelmoAPI).walk_model(0),
    lambda: velmopy_cpp.VelmoAPI.__new__(velmopy_cpp.VelmoAPI).get_identifier_info("Rate", True),
    lambda: velmopy_cpp.int_vector.__new__(velmopy_cpp.int_vector).append(1),
    lambda: len(velmopy_cpp.int_vector.__new__(velmopy_cpp.int_vector)),
    lambda: len(velmopy_cpp.all_model_identifiers_map.__new__(velmopy_cpp.all_model_identifiers_map)),
    lambda: velmopy_cpp.identifier_info.__new__(velmopy_cpp.identifier_info).me_handle,
    lambda: len(velmopy_cpp.KeysView.__new__(velmopy_cpp.KeysView)),
    lambda: list(velmopy_cpp.ItemsView.__new__(velmopy_cpp.ItemsView)),
    lambda: list(velmopy_cpp.ValuesView.__new__(velmopy_cpp.ValuesView)),
    lambda: next(type(iter(velmopy_cpp.all_model_identifiers_map())).__new__(
        type(iter(velmopy_cpp.all_model_identifiers_map())))),
])
def test_objects_made_with_new_alone_refuse_to_be_used(use):
    with pytest.raises(TypeError, match="was never initialised"):
        use()
