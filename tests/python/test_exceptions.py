"""The two exception types, the translation of native failures, and handle_error on the engine."""
import pytest

import velmopy_cpp
from conftest import STANDIN_DIR
from velmopy_cpp import VelmoException, VelmoPyException, int_vector


def test_types_are_sibling_exceptions_with_their_own_names():
    for exc_type, module, name in [(VelmoException, "velmopy_cpp", "VelmoException"),
                                   (VelmoPyException, "velmopy", "VelmoPyException")]:
        assert exc_type.__bases__ == (Exception,)
        assert (exc_type.__module__, exc_type.__name__) == (module, name)
        assert "__str__" not in vars(exc_type) and "code" in vars(exc_type)
    assert not issubclass(VelmoPyException, VelmoException)
    assert not issubclass(VelmoException, VelmoPyException)


class FailingStr:
    def __str__(self):
        raise ValueError("no text")


@pytest.mark.parametrize("exc_type", [VelmoException, VelmoPyException])
@pytest.mark.parametrize("args, text, code", [
    ((), "", None),
    (("x",), "x", None),
    (("message", 5), "message", 5),
    (("message", "not a number"), "message", "not a number"),
    ((42, 1, 2), "42", 1),
    ((FailingStr(), 3), "", 3),
])
def test_constructed_in_python(exc_type, args, text, code):
    e = exc_type(*args)
    assert str(e) == text
    assert e.code == code
    assert e.args == args
    with pytest.raises(AttributeError):
        e.code = 1


def test_binding_failure_arrives_as_velmo_py_exception(api):
    with pytest.raises(VelmoPyException) as caught:
        api.get_identifier_info("Nowhere", True)
    e = caught.value
    message = "[get_identifier_info] Identifier not found: Nowhere"
    assert not isinstance(e, VelmoException)
    assert e.args == (message, 100) and e.code == 100 and str(e) == message
    assert type(e.args[1]) is int


def test_engine_failure_arrives_as_velmo_exception(api):
    with pytest.raises(VelmoException) as caught:
        api.create_identifier("Nowhere")
    assert caught.value.code == 401
    assert caught.value.args == ("Error code: 401, message: unknown identifier 'Nowhere'", 401)


@pytest.mark.parametrize("code, text, message", [
    (202, "abc", "Error code: 202, message: abc"),
    (-5, "negative", "Error code: -5, message: negative"),
    (7, "é 日本 \U0001F600", "Error code: 7, message: é 日本 \U0001F600"),
    (9, "x" * 300, "Error code: 9, message: " + "x" * 255),  # cut to the buffer, no filler
])
def test_handle_error_builds_the_message_from_the_last_error(api, standin, code, text, message):
    standin.inject_failure("VelmoIdentifierHandleCreateW", code=code, text=text)
    with pytest.raises(VelmoException) as caught:
        api.create_identifier("Rate")
    assert (str(caught.value), caught.value.code) == (message, code)


def test_unreadable_last_error(api, standin):
    standin.inject_failure("VelmoIdentifierHandleCreateW", code=202)
    standin.inject_failure("VelmoAPILastErrorW")
    with pytest.raises(VelmoPyException) as caught:
        api.create_identifier("Rate")
    assert caught.value.args == ("[handle_error] Could not get error message", 100)


def test_bad_project_file(standin, tmp_path):
    standin.reset()
    with pytest.raises(VelmoException) as caught:
        velmopy_cpp.VelmoAPI(str(STANDIN_DIR), str(tmp_path / "missing.json"), None, False)
    assert caught.value.code == 410
    assert str(caught.value).startswith("Error code: 410, message: ")


def test_other_native_failures_arrive_as_runtime_error(api):
    # The engine interface refuses a plain string argument itself.
    with pytest.raises(RuntimeError, match="^ProcedureRun does not support Storage::String arguments"):
        api.run_procedure("PlainString", s="text")


@pytest.mark.parametrize("call, python_type, native_type", [
    (lambda api: api.add_value("Rate", int_vector(), 1.0, {"update": "yes"}), "str", "bool"),
    (lambda api: api.run_procedure("TwoArgs", x=1.0, y=2 ** 40), "int", "int"),
])
def test_cast_errors_name_both_types(api, call, python_type, native_type):
    with pytest.raises(RuntimeError, match=rf"^Unable to cast Python instance of type <class '{python_type}'> to "
                                           rf"C\+\+ type '{native_type}'$"):
        call(api)
