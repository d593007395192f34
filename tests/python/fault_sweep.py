"""The fault sweep: an operation run again and again on a fresh connection, each time with one of
the engine calls it makes failing (every engine function it calls, each of that function's first
few calls), so that every engine failure path of the operation is taken once. The caller says what
must hold after each run: the operation succeeded exactly, or it raised and the engine is as the
refusal says."""
import collections
import gc
import weakref
from typing import NamedTuple

from velmopy_cpp import VelmoException, VelmoPyException


class Run(NamedTuple):
    """One run of the sweep: the engine call that failed, the connection it ran on, what `before`
    read ahead of the run, what the operation raised (None when it returned) and what it returned."""

    function: str
    nth: int
    api: object
    before: object
    raised: Exception | None
    result: object = None

    def __str__(self):
        outcome = f"raised {type(self.raised).__name__}: {self.raised}" if self.raised else "returned"
        return f"{self.function} failing at call {self.nth}: {outcome}"


def _gone(connection):
    """After the last reference to the connection is dropped: it was destroyed, so that the next
    run's model starts clean. The collector runs only when a reference cycle still holds it (a
    collection costs more than a whole run)."""
    if connection() is not None:
        gc.collect()
    assert connection() is None, "a connection of the sweep outlived its run"


def sweep(standin, connect, operation, check, before=lambda api: None, first=3, every_call_of=()):
    """Runs `operation(api)` once to learn the engine functions it calls; then, for each of them
    and each of its first `first` calls (each of its calls for the functions `every_call_of`): a
    fresh connection from `connect()`, `before(api)` read, that one call made to fail, the
    operation run, the failure cleared, and `check(run)`, which returns None when the run is sound
    and a description of the fault otherwise. Returns the list of faults, each naming its run.
    Only the module's own exceptions count as a refusal: anything else propagates."""
    api = connect()
    standin.log()
    operation(api)
    made = collections.Counter(call.function for call in standin.calls())
    standin.log(enable=False)
    connection = weakref.ref(api)
    del api
    _gone(connection)

    faults = []
    for function, count in sorted(made.items()):
        for nth in range(1, (count if function in every_call_of else min(count, first)) + 1):
            api = connect()
            state = before(api)
            standin.inject_failure(function, nth)
            raised = result = None
            try:
                result = operation(api)
            except (VelmoException, VelmoPyException) as e:
                raised = e
            finally:
                standin.clear_failures()
            run = Run(function, nth, api, state, raised, result)
            fault = check(run)
            if fault:
                faults.append(f"{run}: {fault}")
            connection = weakref.ref(api)
            del run, api, raised, result  # a traceback holds the frames that held the connection
            _gone(connection)
    return faults
