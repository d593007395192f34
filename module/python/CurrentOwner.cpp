#include "CurrentOwner.h"

#include <utility>

namespace py = pybind11;

namespace velmopy {

namespace {
// One strong reference, or null for None. Deliberately without a destructor: a static py::object
// would drop its reference during static destruction, after the interpreter is gone.
class ProcessWideReference {
public:
    py::object get() const { return held_ ? py::reinterpret_borrow<py::object>(held_) : py::none(); }

    void reset(py::object value) noexcept {
        PyObject* previous = std::exchange(held_, value.is_none() ? nullptr : value.release().ptr());
        // Last: dropping the old owner may run arbitrary Python code, which may record a new owner.
        Py_XDECREF(previous);
    }

private:
    PyObject* held_ = nullptr;
};

ProcessWideReference currentOwner;
}  // namespace

py::object get_current_velmo_api() { return currentOwner.get(); }

void set_current_velmo_api(py::object owner) noexcept { currentOwner.reset(std::move(owner)); }

void release_current_velmo_api() noexcept { currentOwner.reset(py::none()); }

}  // namespace velmopy
