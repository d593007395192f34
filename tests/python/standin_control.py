"""The stand-in engine's control API through ctypes.

Loaded from the very libvelmo3.so that the module loads as its engine, so both act on one engine
state. Used by the fixtures and by the scripts that run in subprocesses.
"""
import ctypes
import os
from pathlib import Path
from typing import NamedTuple

ROOT = Path(__file__).resolve().parents[2]
# A relative VELMOPY_BUILD is taken from the repository root, as ./dev takes it: the folder is
# handed to scripts and links that run elsewhere.
BUILD = ROOT / os.environ.get("VELMOPY_BUILD", "build/dev")
STANDIN_DIR = BUILD / "standin"
SAMPLE_MODEL = ROOT / "examples" / "models" / "sample.json"


class _Call(ctypes.Structure):
    _fields_ = [
        ("function", ctypes.c_char * 40),
        ("handle", ctypes.c_int),
        ("count", ctypes.c_int),
        ("delivered", ctypes.c_int),
        ("flags", ctypes.c_int),
        ("text_length", ctypes.c_int),
        ("status", ctypes.c_int),
        ("text", ctypes.c_char * 128),
    ]


class Call(NamedTuple):
    """One engine call of the stand-in's log; fields that do not apply hold -1 (text: "")."""

    function: str
    handle: int
    count: int
    delivered: int
    flags: int
    text_length: int
    status: int
    text: str


class _ValueRecord(ctypes.Union):
    _fields_ = [("double", ctypes.c_double), ("int", ctypes.c_int), ("raw", ctypes.c_byte * 16)]


class Standin:
    def __init__(self, folder=STANDIN_DIR):
        self.lib = ctypes.CDLL(str(Path(folder) / "libvelmo3.so"))
        c_int, c_char_p = ctypes.c_int, ctypes.c_char_p
        for name, restype, argtypes in [
            ("standin_load_model_file", c_int, [c_char_p]),
            ("standin_load_model_json", c_int, [c_char_p]),
            ("standin_reset", c_int, []),
            ("standin_last_error", c_char_p, []),
            ("standin_inject_failure", c_int, [c_char_p, c_int, c_int, c_char_p]),
            ("standin_clear_failures", None, []),
            ("standin_log_enable", None, [c_int]),
            ("standin_log_clear", None, []),
            ("standin_log_size", c_int, []),
            ("standin_log_entry", c_int, [c_int, ctypes.POINTER(_Call)]),
            ("standin_live_identifier_handles", c_int, []),
            ("standin_live_set_handles", c_int, []),
            ("standin_live_procedure_handles", c_int, []),
            ("standin_fill", c_int, [c_char_p, ctypes.c_longlong]),
            ("VelmoValueRetrieveW", c_int, [c_int, ctypes.c_void_p, ctypes.POINTER(_ValueRecord)]),
            ("VelmoMeOpenNodeW", c_int, [ctypes.c_wchar_p, c_int, ctypes.POINTER(c_int)]),
        ]:
            function = getattr(self.lib, name)
            function.restype, function.argtypes = restype, argtypes

    def _check(self, ok):
        if not ok:
            raise RuntimeError(self.lib.standin_last_error().decode())

    def load_model_file(self, path=SAMPLE_MODEL):
        self._check(self.lib.standin_load_model_file(str(path).encode()))

    def load_model_json(self, text):
        self._check(self.lib.standin_load_model_json(text.encode()))

    def reset(self):
        """Reloads the last model; clears injected failures and the call log, logging off."""
        self._check(self.lib.standin_reset())

    def inject_failure(self, function, call=1, code=0, text=""):
        """The call-th call of `function` from now fails (call 0: every call, until cleared)."""
        self._check(self.lib.standin_inject_failure(function.encode(), call, code, text.encode()))

    def clear_failures(self):
        self.lib.standin_clear_failures()

    def log(self, enable=True):
        self.lib.standin_log_clear()
        self.lib.standin_log_enable(1 if enable else 0)

    def calls(self, function=None):
        out = []
        entry = _Call()
        for i in range(self.lib.standin_log_size()):
            self._check(self.lib.standin_log_entry(i, ctypes.byref(entry)))
            call = Call(entry.function.decode(), entry.handle, entry.count, entry.delivered, entry.flags,
                        entry.text_length, entry.status, entry.text.decode("utf-8", "replace"))
            if function is None or call.function == function:
                out.append(call)
        return out

    def fill(self, identifier, rows):
        """Replaces the identifier's values by its first `rows` tuples (see the stand-in's README)."""
        self._check(self.lib.standin_fill(identifier.encode(), rows))

    def live(self):
        """Live handles: (identifier, set, procedure)."""
        return (self.lib.standin_live_identifier_handles(), self.lib.standin_live_set_handles(),
                self.lib.standin_live_procedure_handles())

    def node(self, name):
        """The model-editor handle of the node called `name`, asked of the engine itself."""
        node = ctypes.c_int(0)
        self._check(self.lib.VelmoMeOpenNodeW(name, 0, ctypes.byref(node)))
        return node.value

    def scalar_double(self, data_handle):
        """The value of a scalar double identifier, read through the engine itself."""
        record = _ValueRecord()
        self._check(self.lib.VelmoValueRetrieveW(data_handle, None, ctypes.byref(record)))
        return record.double


class StringRecord(ctypes.Structure):
    _fields_ = [("length", ctypes.c_int), ("text", ctypes.c_wchar_p)]


class Elements:
    """Element numbers and names, asked of the stand-in engine itself through the sets' handles."""

    def __init__(self, api, standin):
        self.api = api
        # Function objects of their own (lib[name]), so that their argument types stay local.
        self.name_to_element = standin.lib["VelmoSetNameToElementW"]
        self.name_to_element.argtypes = [ctypes.c_int, ctypes.c_wchar_p, ctypes.POINTER(ctypes.c_int)]
        self.element_to_name = standin.lib["VelmoSetElementToNameW"]
        self.element_to_name.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.POINTER(StringRecord)]
        self.retrieve = standin.lib["VelmoValueRetrieveW"]
        self.retrieve.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]

    def _handle(self, name):
        return self.api.get_identifier_info(name, True).data_handle

    def number(self, set_name, element):
        out = ctypes.c_int(0)
        assert self.name_to_element(self._handle(set_name), element, ctypes.byref(out)) == 1
        return out.value

    def tuple(self, *pairs):
        """int_vector of the elements given as (set, name) pairs."""
        import velmopy_cpp  # not at the top: subprocess scripts import this file before the module, if at all

        return velmopy_cpp.int_vector(self.number(s, e) for s, e in pairs)

    def name(self, set_name, element):
        text = ctypes.create_unicode_buffer(2048)
        record = StringRecord(2048, ctypes.cast(text, ctypes.c_wchar_p))
        assert self.element_to_name(self._handle(set_name), element, ctypes.byref(record)) == 1
        return text.value

    def stored(self, identifier, *sets, range_set=None):
        """Every value the engine holds for the identifier at the tuples of its sets' members, keyed
        by the tuples of element names, read by the engine itself: numbers and texts whole, as stored
        (zeros and empty texts too), element values as their names in `range_set`."""
        import itertools

        storage = self.api.get_identifier_info(identifier, True).storage_type
        handle = self._handle(identifier)
        members = [[(name, self.number(s, name)) for name in self.api.get_set_values(s)] for s in sets]
        out = {}
        for row in itertools.product(*members):
            tuple_ = (ctypes.c_int * 32)(*(number for _, number in row))
            value = self._text(handle, tuple_) if storage == 4 else self._number(handle, tuple_, storage)
            if value is not None:
                out[tuple(name for name, _ in row)] = (
                    self.name(range_set, value) if range_set else value)
        return out

    def _number(self, handle, tuple_, storage):
        record = _ValueRecord()
        if self.retrieve(handle, tuple_, ctypes.byref(record)) != 1:
            return None
        return record.double if storage == 1 else record.int

    def _text(self, handle, tuple_):
        """The whole text: asked again with the length the engine says it needs."""
        length = 256
        while True:
            buffer = ctypes.create_unicode_buffer(length)
            value = _ValueRecord()
            record = StringRecord.from_buffer(value)
            record.length, record.text = length, ctypes.cast(buffer, ctypes.c_wchar_p)
            if self.retrieve(handle, tuple_, ctypes.byref(value)) != 1:
                return None
            if record.length <= length:
                return buffer[:max(record.length - 1, 0)]
            length = record.length

    def value_of(self, identifier, set_name, tuple_=None):
        """The name of the element that an element parameter holds, read by the engine itself."""
        record = (ctypes.c_int * 4)()  # a value record: the element number in its first int
        positions = (ctypes.c_int * 32)(*tuple_) if tuple_ else None
        if self.retrieve(self._handle(identifier), positions, record) != 1:
            return None
        return self.name(set_name, record[0])
