"""velmopy demo: what the module offers so far."""
import velmopy_cpp

print("velmopy_cpp loaded from", velmopy_cpp.__file__)
print("attributes:", [name for name in vars(velmopy_cpp) if not name.startswith("__")])
