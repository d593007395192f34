"""velmopy demo: open the sample model, walk it, look at a few identifiers, read and write values and
a set, move whole identifiers as tables and dicts, run two procedures.

Run by `./dev demo`, with VELMOPY_ENGINE_DIR naming the folder of the engine library (there: the
project's stand-in engine). Without it the demo uses the stand-in that `./dev build` puts into
build/dev/standin of the repository it belongs to.
"""
import os
import sys
from pathlib import Path

import pyarrow as pa
from velmopy_cpp import VelmoAPI, VelmoException, VelmoPyException, int_vector

examples = Path(__file__).resolve().parent
standin = examples.parent / "build" / "dev" / "standin"
engine_dir = os.environ.get("VELMOPY_ENGINE_DIR")
if not engine_dir:
    if not (standin / "libvelmo3.so").is_file():
        sys.exit(f"demo.py: VELMOPY_ENGINE_DIR is not set and no stand-in engine is built in {standin}: "
                 "build it with ./dev build, or set VELMOPY_ENGINE_DIR to the folder of an engine library")
    engine_dir = str(standin)
model = examples / "models" / "sample.json"

api = VelmoAPI(engine_dir, str(model), "demo", False)  # "demo": the owner of the connection
api.walk_model(0)
print(f"opened {model.name} with the engine in {engine_dir}")

print("\nsome identifiers of the catalogue:")
print(f"  {'name':<8} {'node type':>9} {'values':>6} {'storage':>7}")
for name in ["Cities", "Demand", "Flow", "Rate", "Title"]:
    info = api.get_identifier_info(name, True)  # creates the engine handle on first use
    print(f"  {name:<8} {info.me_type:>9} {info.dimension:>6} {info.storage_type:>7}")
print("  elements of Cities:", ", ".join(api.get_exposed_identifiers("Cities")))

for name in ["Solve", "SetRate"]:
    info = api.get_identifier_info(name, True)
    print(f"  procedure {name}: argument type words {[hex(t) for t in info.procedure_args_types]}")

print("\nvalues and sets (elements are addressed by number, in an int_vector per value):")
hubs = api.add_set_values("Hubs", ["Berlin", "Paris"])  # replaces the set's elements; their numbers
print("  Hubs:", api.get_set_values("Hubs"), "with element numbers", list(hubs))
berlin, paris = (int_vector([element]) for element in hubs)
print(f"  Demand[Berlin] = {api.get_value('Demand', berlin)}, Demand[Paris] = {api.get_value('Demand', paris)} "
      "(no value there)")
api.add_value("Demand", paris, 30.0, {"update": True})  # without "update" Demand would be emptied first
print("  after add_value: Demand[Paris] =", api.get_value("Demand", paris))
api.add_value("Count", int_vector(), 2.9, {})  # an integer identifier takes the float truncated
print(f"  Title = {api.get_value('Title', int_vector())!r}, Count = {api.get_value('Count', int_vector())}")

print("\na table into the engine (columns named after indices hold elements, the others values):")
flows = pa.table({"c": ["Amsterdam", "Paris", "Rome"], "p": ["p1", "p2", "p3"], "Flow": [1.0, 2.0, 3.0]})
api.multi_add_values_dataframe_arrow(flows, {"extendType": "extend"})  # Flow is replaced; Rome is new
print("  Cities after writing Flow:", api.get_set_values("Cities"))
try:
    api.multi_add_values_dataframe_arrow(pa.table({"c": ["Oslo"], "Demand": [5.0]}), {"extendType": "error"})
except VelmoPyException as e:
    print(f"  with extendType 'error': {e}")

print("\nwhole identifiers out as tables and dicts, and a dict in (without \"update\" a write empties first):")
print("  Flow read back as a table:", api.get_values_dataframe_arrow("Flow", []).to_pydict())
print("  Label as a dict:", api.get_values("Label"))
api.add_values("Stock", {("Berlin", "p2"): 8, ("Paris", "p3"): 1.5}, {})  # an integer identifier: rounded
print("  Stock written from a dict, read back:", api.get_values("Stock"))

print("\nrunning procedures (keyword arguments stand for the arguments in order):")
print("  Solve(x=1.5, y=2, z='abc') returned", api.run_procedure("Solve", x=1.5, y=2, z="abc"))
before = api.data_version("Rate")
print("  SetRate(rate=0.4) returned", api.run_procedure("SetRate", rate=0.4),
      f"- data version of Rate {before} -> {api.data_version('Rate')}")
try:
    api.run_procedure("Failing")
except VelmoException as e:
    print(f"  Failing raised {type(e).__name__} (code {e.code}): {e}")

print("\ncurrent owner:", VelmoAPI.get_current_velmo_api())
del api  # deletes its engine handles and closes the project
print("current owner after closing:", VelmoAPI.get_current_velmo_api())
