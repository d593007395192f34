/*
 * Makes a checked name, describing a refused one by its kind and quoted form.
 */
#include "TerminatedText.h"

#include "Refusal.h"

namespace velmopy {

TerminatedText checkedName(std::wstring_view name, const char* operation, const char* kind) {
    return TerminatedText(name, operation, [&] { return message("The ", kind, " name ", quoted(name)); });
}

}  // namespace velmopy
