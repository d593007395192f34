#pragma once
// datetime.datetime objects to and from the broken-down UTC times of the table columns (struct tm
// with the month counted from 1 and the full year). Naive datetimes are taken as UTC; aware ones
// are converted to UTC first. The datetime C API is reached through this file only.

#include <ctime>

#include "PythonTypes.h"

namespace velmopy {

bool isDateTime(PyObject* object);
// A datetime.date that is no datetime.datetime.
bool isDate(PyObject* object);
// Exactly a datetime.datetime without time zone: reading it runs no Python code.
bool isNaiveDateTime(PyObject* object);

// The UTC time of a datetime.datetime: a naive one as it is, an aware one at its UTC instant (the
// one place where aware datetimes become UTC). False when `object` is no datetime.datetime; the
// Python error of a failed conversion (OverflowError for an instant no datetime holds) is raised
// as error_already_set.
bool utcTimeOf(PyObject* object, std::tm& out);

// A new naive datetime.datetime of the time; raises the Python error for a date it cannot hold.
pybind11::object newDateTime(const std::tm& time);

}  // namespace velmopy
