"""Dicts out of and into the engine, next to their baselines from the same run.

get_values of Big(i, j) against building the same dict in Python from the identifier's table
(to_pydict, then dict(zip(zip(i, j), values))), with and without reading that table from the engine;
add_values of that dict against add_values_dataframe_arrow of the table. Both run on the stand-in
engine in this process; the best round of each is printed.

Usage: dict_bench.py [rows] [rounds]   (defaults 1,000,000 and 3)
"""
import ctypes
import gc
import os
import sys
import time
from pathlib import Path

import velmopy_cpp

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("VELMOPY_BUILD", ROOT / "build" / "dev"))
REQUIRED_GET, REQUIRED_ADD = 1.5, 2.0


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
    print(f"get_values, {rows} rows of Big(i, j)")
    print(f"  get_values                                   {ours:8.3f} s")
    print(f"  Python build from the table (baseline)       {built:8.3f} s   ratio {ours / built:5.2f}"
          f" (required <= {REQUIRED_GET})")
    print(f"  get_values_dataframe_arrow + Python build    {read_and_built:8.3f} s   ratio {ours / read_and_built:5.2f}")

    refill = lambda: engine.standin_fill(b"Big", 0)  # noqa: E731  (each write starts from nothing)
    added, _ = best(rounds, lambda: api.add_values("Big", got, {}), refill)
    assert api.get_values("Big") == got, "add_values lost or changed values"
    tabled, _ = best(rounds, lambda: api.add_values_dataframe_arrow("Big", table, {}), refill)
    print(f"add_values, {rows} entries")
    print(f"  add_values                                   {added:8.3f} s")
    print(f"  add_values_dataframe_arrow (baseline)        {tabled:8.3f} s   ratio {added / tabled:5.2f}"
          f" (required <= {REQUIRED_ADD})")
    del api
    gc.collect()


if __name__ == "__main__":
    main()
