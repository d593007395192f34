#pragma once
// datetime.datetime objects to and from the broken-down UTC times of the table columns (struct tm
// with the month counted from 1 and the full year). Naive datetimes are taken as UTC; aware ones
// are converted to UTC first. The datetime C API is reached through this file only.

#include <ctime>

#include "PythonTypes.h"

namespace velmopy {

bool isDateTime(PyObject* object);
// Exactly a datetime.datetime without time zone: reading it runs no Python code.
bool isNaiveDateTime(PyObject* object);

// False when `object` is no datetime.datetime; the pending Python error of a failed conversion is
// raised as error_already_set.
bool utcTimeOf(PyObject* object, std::tm& out);

// A new naive datetime.datetime of the time; raises the Python error for a date it cannot hold.
pybind11::object newDateTime(const std::tm& time);

}  // namespace velmopy
