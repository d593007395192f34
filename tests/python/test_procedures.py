"""Procedure handles and runs with keyword arguments (the sample model's procedures add up their
arguments: doubles rounded, texts by their length; SetRate assigns Rate)."""
import gc

import pytest

import velmopy_cpp
from conftest import STANDIN_DIR
from velmopy_cpp import VelmoException, VelmoPyException


class MyFloat(float):
    pass


class MyInt(int):
    pass


@pytest.mark.parametrize("name, arguments, result", [
    ("Solve", dict(x=1.5, y=2, z="abc"), 7),             # the optional fourth argument omitted
    ("Solve", dict(x=1.5, y=2, z="abc", w=2.4), 9),
    ("Solve", dict(x=1.5, y=2, z="é日本"), 7),             # three characters
    ("Solve", dict(x=0.0, y=0, z=""), 0),
    ("TwoArgs", dict(x=1.0, y=True), 2),                  # bool is an int
    ("TwoArgs", dict(x=MyFloat(2.0), y=MyInt(3)), 5),     # subclasses
    ("TwoArgs", dict(b=1.0, a=2), 3),                     # names do not matter, positions do
    ("TwoArgs", dict(x=-2.5, y=-2147483648), -2147483648),  # the stand-in clamps its sum
])
def test_run(api, name, arguments, result):
    assert api.run_procedure(name, **arguments) == result


def test_engine_reads_one_record_per_declared_argument(api, standin):
    standin.log()
    api.run_procedure("Solve", x=1.5, y=2, z="abc")
    (run,) = standin.calls("VelmoProcedureRunW")
    assert run.count == 4        # the omitted optional argument got a zero-filled record
    assert run.text_length == 4  # three characters and the terminator


def test_empty_string_argument_has_length_0(api, standin):
    standin.log()
    api.run_procedure("Solve", x=1.5, y=2, z="")
    assert standin.calls("VelmoProcedureRunW")[0].text_length == 0


def test_too_few_arguments_is_a_velmo_exception(api, standin):
    standin.log()
    with pytest.raises(VelmoException) as caught:
        api.run_procedure("Solve", x=1.5, y=2)  # three required
    assert type(caught.value) is VelmoException
    assert caught.value.args == (
        "[run_procedure] Not enough arguments provided for procedure Solve. Expected at least 3 arguments.", 100)
    assert standin.calls("VelmoProcedureRunW") == []


def test_too_many_arguments(api, standin):
    standin.log()
    with pytest.raises(VelmoPyException) as caught:
        api.run_procedure("SetRate", r=1.0, s=2.0)
    assert caught.value.args == (
        "[run_procedure] Too many arguments provided for procedure SetRate. Expected at most 1 arguments, got 2.", 100)
    assert standin.calls("VelmoProcedureRunW") == []


@pytest.mark.parametrize("name, arguments, position, expected, got", [
    ("TwoArgs", dict(x=1, y=2), 1, "Double", "int"),
    ("TwoArgs", dict(x=True, y=2), 1, "Double", "bool"),
    ("TwoArgs", dict(x=1.0, y=2.0), 2, "Int", "float"),
    ("TwoArgs", dict(y=2, x=1.0), 1, "Double", "int"),   # swapped kinds
    ("TwoArgs", dict(x=1.0, y="2"), 2, "Int", "str"),
    ("TwoArgs", dict(x=None, y=2), 1, "Double", "NoneType"),
    ("Solve", dict(x=1.5, y=2, z=3), 3, "String", "int"),
    ("Solve", dict(x=1.5, y=2, z="a", w=MyInt(1)), 4, "Double", "MyInt"),
])
def test_wrong_argument_type(api, standin, name, arguments, position, expected, got):
    standin.log()
    with pytest.raises(VelmoPyException) as caught:
        api.run_procedure(name, **arguments)
    assert str(caught.value) == (f"[run_procedure] Invalid argument type for procedure {name} at pos {position}. "
                                 f"Expected type: {expected} but got {got}")
    assert caught.value.code == 100 and standin.calls("VelmoProcedureRunW") == []


@pytest.mark.parametrize("arguments", [dict(x=1.0, y=2**31), dict(x=1.0, y=-2**31 - 1)])
def test_int_out_of_range_fails_before_the_engine(api, standin, arguments):
    standin.log()
    with pytest.raises(RuntimeError, match="Unable to cast"):
        api.run_procedure("TwoArgs", **arguments)
    assert standin.calls("VelmoProcedureRunW") == []


def test_failing_procedure(api):
    with pytest.raises(VelmoException) as caught:
        api.run_procedure("Failing")
    assert caught.value.args == ("Error code: 301, message: procedure Failing failed on purpose", 301)


def test_set_rate_is_seen_by_the_engine(api, standin):
    handle = api.get_identifier_info("Rate", True).data_handle
    version = api.data_version("Rate")
    assert standin.scalar_double(handle) == 0.25
    assert api.run_procedure("SetRate", r=3.5) == 0
    assert standin.scalar_double(handle) == 3.5
    assert api.data_version("Rate") > version


def test_procedure_handle_on_first_use(api, standin):
    standin.log()
    info = api.get_identifier_info("Solve", True)
    api.run_procedure("Solve", x=1.5, y=2, z="abc")
    assert len(standin.calls("VelmoProcedureHandleCreateW")) == 1
    assert standin.calls("VelmoProcedureRunW")[0].handle == info.procedure_handle
    assert list(info.procedure_args_types) == [1, 2, 0x14, 0x81]


def test_create_procedure_from_python(api, standin):
    before = standin.live()
    first = api.create_procedure("TwoArgs")
    second = api.create_procedure("TwoArgs")
    assert isinstance(first, tuple) and isinstance(first[1], velmopy_cpp.int_vector)
    assert list(first[1]) == [1, 2] and first[0] != second[0]
    assert standin.live()[2] == before[2] + 2


def test_more_than_32_arguments_are_refused(api, standin):
    before = standin.live()
    message = "[create_procedure] Procedure ManyArgs has 33 arguments; at most 32 are supported"
    for attempt in [lambda: api.create_procedure("ManyArgs"), lambda: api.run_procedure("ManyArgs")]:
        with pytest.raises(VelmoPyException) as caught:
            attempt()
        assert caught.value.args == (message, 100)
    assert standin.live() == before


def test_32_arguments_are_accepted(standin, model_file):
    path = model_file({"name": "Wide", "type": "procedure", "arguments": [2] * 32, "action": {"kind": "sum"}})
    standin.reset()
    connection = velmopy_cpp.VelmoAPI(str(STANDIN_DIR), str(path), None, False)
    connection.walk_model(0)
    assert connection.run_procedure("Wide", **{f"a{i}": i for i in range(32)}) == sum(range(32))
    del connection
    gc.collect()


def test_names_that_are_not_procedures(api):
    with pytest.raises(VelmoPyException, match="Identifier not found: Nowhere$"):
        api.run_procedure("Nowhere")
    with pytest.raises(VelmoException) as caught:
        api.run_procedure("Main")  # no procedure handle: the engine refuses the run
    assert caught.value.code == 402
    with pytest.raises(VelmoPyException, match="Too many arguments provided for procedure Main"):
        api.run_procedure("Main", x=1.0)
