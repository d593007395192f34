/*
 * Wraps the Python datetime C API: type checks, reading a datetime's UTC fields into std::tm, and
 * making a naive datetime from std::tm. Each function imports the capsule before using it;
 * utcTimeOf does so through isDateTime. The std::tm fields hold the calendar year and 1-based
 * month as datetime gives them, not std::tm's offsets, and newDateTime reads them back the same
 * way. Microseconds are neither read nor written.
 */
#include "DateTimes.h"

#include <datetime.h>

namespace py = pybind11;

namespace velmopy {

namespace {
// The C API capsule, imported on first use (under the interpreter lock).
void importDateTimeApi() {
    if (!PyDateTimeAPI) {
        PyDateTime_IMPORT;
        if (!PyDateTimeAPI) throw py::error_already_set();
    }
}
}  // namespace

bool isDateTime(PyObject* object) {
    importDateTimeApi();
    return PyDateTime_Check(object);
}

bool isDate(PyObject* object) {
    importDateTimeApi();
    // A datetime is also a date, so datetimes are excluded to leave plain dates.
    return PyDate_Check(object) && !PyDateTime_Check(object);
}

bool isNaiveDateTime(PyObject* object) {
    importDateTimeApi();
    // Only the exact datetime type counts; a subclass instance is not naive here.
    return PyDateTime_CheckExact(object) && PyDateTime_DATE_GET_TZINFO(object) == Py_None;
}

bool utcTimeOf(PyObject* object, std::tm& out) {
    if (!isDateTime(object)) return false;
    py::object utc;
    if (PyDateTime_DATE_GET_TZINFO(object) != Py_None) {
        // The instant less its offset: what a naive datetime of the same UTC time holds.
        const py::handle aware(object);
        py::object offset = aware.attr("utcoffset")();
        if (!offset.is_none()) {
            // Subtracting the offset gives the UTC wall time; 12:00 at +02:00 becomes 10:00. The
            // result is checked because the subtraction runs Python code.
            utc = aware - offset;
            object = utc.ptr();
            if (!PyDateTime_Check(object)) return false;
        }
    }
    out = {};
    out.tm_year = PyDateTime_GET_YEAR(object);
    out.tm_mon = PyDateTime_GET_MONTH(object);
    out.tm_mday = PyDateTime_GET_DAY(object);
    out.tm_hour = PyDateTime_DATE_GET_HOUR(object);
    out.tm_min = PyDateTime_DATE_GET_MINUTE(object);
    out.tm_sec = PyDateTime_DATE_GET_SECOND(object);
    return true;
}

py::object newDateTime(const std::tm& time) {
    importDateTimeApi();
    PyObject* made = PyDateTime_FromDateAndTime(time.tm_year, time.tm_mon, time.tm_mday, time.tm_hour, time.tm_min,
                                                time.tm_sec, 0);
    if (!made) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(made);
}

}  // namespace velmopy
