#pragma once
// Python objects as refusals and warnings name them: briefly, and without the cost of a whole
// repr for a text of millions of characters.

#include <string>

#include "PythonTypes.h"

namespace velmopy {

// An object's repr, as briefly as quoted() shows a caller's text: a str, bytes or bytearray longer
// than kShownCharacters by the repr of its head and "… (N characters)", N its own length, since the
// repr of the whole would cost its size again. An int is shown whole: its digits are the value
// refused, and the interpreter's digit limit bounds them. An object that has no repr to give (an
// int past that limit) is shown by its type instead of replacing the refusal with its own error.
std::string reprOf(pybind11::handle object);

}  // namespace velmopy
