#pragma once
// Python objects as refusals and warnings name them: briefly, and without the cost of a whole
// repr for a text of millions of characters.

#include <string>

#include "PythonTypes.h"

namespace velmopy {

// An object's repr, as briefly as quoted() shows a caller's text: a str, bytes or bytearray longer
// than kShownCharacters by the repr of its head and "… (N characters)", N its own length, since the
// repr of the whole would cost its size again. An int shown by int's own repr is shown whole: its
// digits are the value refused, and the interpreter's digit limit bounds them; an int subclass
// with a repr of its own is cut like any other. An object that has no repr to give (an int past
// that limit) is shown by its type instead of replacing the refusal with its own error; a lone
// surrogate in a repr, which UTF-8 cannot carry, is escaped for the same reason.
std::string reprOf(pybind11::handle object);

// An object's str(), unquoted and as briefly as shownBriefly shows a text. The exception of a str()
// that fails is the caller's own and goes through.
std::string strOf(pybind11::handle object);

// The name of an object's type (its __name__), unquoted and as briefly as shownBriefly shows a
// text: a class may be made with a name of any length.
std::string typeNameOf(pybind11::handle object);

}  // namespace velmopy
