"""Dicts out of and into the engine, next to their baselines from the same run.

get_values of Big(i, j) against building the same dict in Python from the identifier's table
(to_pydict, then dict(zip(zip(i, j), values))), with and without reading that table from the engine;
add_values of that dict against add_values_dataframe_arrow of the table; add_values of BigD(d, j) over
a calendar with the calendar's element names as keys against the same dict keyed by datetimes; and
the small calls: get_values and add_values of a 2-value identifier against the same work done by
get_value and add_value per element. All run on the stand-in engine in this process; the best round
of each is printed.

A small call costs mostly what any whole-identifier call costs before its first value: the
fixed cost, shown by the same call on the emptied identifier. It is made of the call's own engine
handles (the identifier's, its index set's and their domains', each created, read and deleted
again: about thirty engine calls), the Arrow table the values travel in (a builder per column,
finished into a table) and, for get_values, the dict made from it. Its bound holds for what a call
costs beyond its fixed cost: at most a few calls per element.

Usage: dict_bench.py [rows] [rounds]   (defaults 1,000,000 and 3). Only a run at the defaults
judges the bounds: a figure above its bound is marked MISSED and the run exits with status 1.
"""
import ctypes
import gc
import os
import sys
import time
from pathlib import Path

import velmopy_cpp

ROOT = Path(__file__).resolve().parents[2]
# A relative VELMOPY_BUILD is taken from the repository root, as ./dev takes it.
BUILD = ROOT / os.environ.get("VELMOPY_BUILD", "build/dev")
REQUIRED_GET, REQUIRED_ADD = 1.5, 2.0
REQUIRED_SMALL = 4.0
SMALL_CALLS = 2000  # calls per round of the small-call figures
SMALL_ROUNDS = 7  # their rounds at the least: a round is quick


class Bounds:
    """The bounds a run holds its figures to; only a run at the default size judges them, as a smoke
    run shows that the benchmark works, not how fast a machine runs it."""

    def __init__(self, judged):
        self.judged = judged
        self.missed = False

    def verdict(self, figure, bound):
        """", must be <= 4.00", with " MISSED" when the figure, as printed, is above the bound."""
        if not self.judged:
            return ""
        missed = round(figure, 2) > bound
        self.missed = self.missed or missed
        return f", must be <= {bound:.2f}" + (" MISSED" if missed else "")

    def exit_code(self):
        return 1 if self.missed else 0

    def note(self):
        """What the run's first line says of a run at a size of its own."""
        return "" if self.judged else " (a size was given: no bound is judged)"


def best(rounds, body, setup=lambda: None):
    """The fastest of `rounds` runs of body, with the collector off as for every figure here."""
    fastest, result = float("inf"), None
    for _ in range(rounds):
        setup()
        result = None
        gc.collect()
        gc.disable()
        try:
            start = time.perf_counter()
            result = body()
            fastest = min(fastest, time.perf_counter() - start)
        finally:
            gc.enable()
    return fastest, result


def python_dict(table):
    columns = table.to_pydict()
    return dict(zip(zip(columns["i"], columns["j"]), columns["Big"]))


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    bounds = Bounds(judged=len(sys.argv) == 1)
    engine = ctypes.CDLL(str(BUILD / "standin" / "libvelmo3.so"))
    engine.standin_fill.argtypes = [ctypes.c_char_p, ctypes.c_longlong]
    api = velmopy_cpp.VelmoAPI(str(BUILD / "standin"), str(ROOT / "examples" / "models" / "sample.json"), None, False)
    api.walk_model(0)
    if engine.standin_fill(b"Big", rows) != 1:
        raise SystemExit("cannot fill Big")
    table = api.get_values_dataframe_arrow("Big", [])
    assert table.num_rows == rows

    ours, got = best(rounds, lambda: api.get_values("Big"))
    built, expected = best(rounds, lambda: python_dict(table))
    read_and_built, _ = best(rounds, lambda: python_dict(api.get_values_dataframe_arrow("Big", [])))
    assert got == expected, "get_values differs from the Python build"
    print(f"get_values, {rows} rows of Big(i, j){bounds.note()}")
    print(f"  get_values                                   {ours:8.3f} s")
    print(f"  Python build from the table (baseline)       {built:8.3f} s   ratio {ours / built:5.2f}"
          f"{bounds.verdict(ours / built, REQUIRED_GET)}")
    print(f"  get_values_dataframe_arrow + Python build    {read_and_built:8.3f} s   ratio {ours / read_and_built:5.2f}")

    refill = lambda: engine.standin_fill(b"Big", 0)  # noqa: E731  (each write starts from nothing)
    added, _ = best(rounds, lambda: api.add_values("Big", got, {}), refill)
    assert api.get_values("Big") == got, "add_values lost or changed values"
    tabled, _ = best(rounds, lambda: api.add_values_dataframe_arrow("Big", table, {}), refill)
    print(f"add_values, {rows} entries")
    print(f"  add_values                                   {added:8.3f} s")
    print(f"  add_values_dataframe_arrow (baseline)        {tabled:8.3f} s   ratio {added / tabled:5.2f}"
          f"{bounds.verdict(added / tabled, REQUIRED_ADD)}")
    small_calls(engine, api, rounds, bounds)
    del api
    gc.collect()
    calendar_names(engine, rows, rounds)
    return bounds.exit_code()


def small_calls(engine, api, rounds, bounds):
    """A 2-value identifier: beyond its fixed cost, a whole-dict call costs a small multiple of a call
    per element."""
    name_to_element = engine["VelmoSetNameToElementW"]
    name_to_element.argtypes = [ctypes.c_int, ctypes.c_wchar_p, ctypes.POINTER(ctypes.c_int)]
    cities = api.get_identifier_info("Cities", True).data_handle

    def element(city):
        out = ctypes.c_int(0)
        assert name_to_element(cities, city, ctypes.byref(out)) == 1
        return velmopy_cpp.int_vector([out.value])

    values = {"Amsterdam": 10.0, "Berlin": 20.0}
    api.add_values("Demand", values, {})
    tuples = [(element(city), value) for city, value in values.items()]
    update = {"update": True}
    rounds = max(rounds, SMALL_ROUNDS)

    def repeat(body):
        return lambda: [body() for _ in range(SMALL_CALLS)]

    got, _ = best(rounds, repeat(lambda: api.get_values("Demand")))
    got_each, _ = best(rounds, repeat(lambda: [api.get_value("Demand", t) for t, _ in tuples]))
    added, _ = best(rounds, repeat(lambda: api.add_values("Demand", values, {})))

    def add_each():
        (first, a), (second, b) = tuples
        api.add_value("Demand", first, a, {})  # empties, as add_values does
        api.add_value("Demand", second, b, update)

    added_each, _ = best(rounds, repeat(add_each))
    assert api.get_values("Demand") == values
    # The same calls on the emptied identifier: what a call costs before its first value.
    added_fixed, _ = best(rounds, repeat(lambda: api.add_values("Demand", {}, {})))
    got_fixed, nothing = best(rounds, repeat(lambda: api.get_values("Demand")))
    assert nothing[0] == {}, "the identifier was not emptied"
    per_call = 1e6 / SMALL_CALLS
    print(f"small calls, Demand(c) with 2 values, {SMALL_CALLS} calls per round, best of {rounds}")
    for name, ours, fixed, each, each_name in [("get_values", got, got_fixed, got_each, "get_value"),
                                               ("add_values", added, added_fixed, added_each, "add_value")]:
        beyond = (ours - fixed) / each
        print(f"  {name:<45}{ours * per_call:8.2f} us")
        print(f"  {name + ' of the emptied identifier':<45}{fixed * per_call:8.2f} us   fixed cost per call")
        print(f"  {each_name + ' per element (baseline)':<45}{each * per_call:8.2f} us   ratio {ours / each:5.2f},"
              f" beyond the fixed cost {beyond:5.2f}{bounds.verdict(beyond, REQUIRED_SMALL)}")


def calendar_names(engine, rows, rounds):
    """Calendar keys given as element names cost about what datetimes cost: one look-up per name."""
    api = velmopy_cpp.VelmoAPI(str(BUILD / "standin"), str(ROOT / "bench" / "exchange" / "big.json"), None, False)
    api.walk_model(0)
    if engine.standin_fill(b"BigD", rows) != 1:
        raise SystemExit("cannot fill BigD")
    by_time = api.get_values("BigD")
    by_name = {(day.strftime("%Y-%m-%d"), j): value for (day, j), value in by_time.items()}
    refill = lambda: engine.standin_fill(b"BigD", 0)  # noqa: E731
    named, _ = best(rounds, lambda: api.add_values("BigD", by_name, {}), refill)
    assert api.get_values("BigD") == by_time, "add_values of calendar names lost or changed values"
    timed, _ = best(rounds, lambda: api.add_values("BigD", by_time, {}), refill)
    print(f"add_values, {rows} entries of BigD(d, j) over a calendar")
    print(f"  calendar element names as keys               {named:8.3f} s")
    print(f"  datetimes as keys (baseline)                 {timed:8.3f} s   ratio {named / timed:5.2f}")
    del api
    gc.collect()


if __name__ == "__main__":
    sys.exit(main())
