
/*
 * Runs an engine procedure with Python keyword arguments. The procedure's declared argument types
 * come from the catalogue entry, and the number of keyword arguments and the kind of each, taken
 * by position, are checked against them before anything is built. One value record is then built
 * per declared argument and handed to the engine together with the type array. Text arguments are
 * copied into a local vector that stays alive until the engine call, because the records point
 * into it.
 */
#include <algorithm>
#include <string>

#include "Refusal.h"
#include "ShownObjects.h"
#include "TextConversions.h"
#include "VelmoException.h"
#include "Procedures.h"

namespace py = pybind11;

namespace velmopy {

using namespace velmo_engine_codes;

namespace {

int storageKind(int word) { return word & kArgumentStorageMask; }
// An argument is required when its flag bits fall below the optional flags; run_procedure counts
// these to get the minimum number of arguments.
bool isRequired(int word) { return (word & kArgumentFlagsMask) < kOptionalArgumentFlags; }

const char* expectedTypeName(int kind) {
    switch (kind) {
    case velmoifc_2_21::Storage::Double:
        return "Double";
    case velmoifc_2_21::Storage::Integer:
        return "Int";
    case velmoifc_2_21::Storage::String:
        return "String";
    default:
        return "Unknown";
    }
}

bool fitsKind(py::handle value, int kind) {
    switch (kind) {
    case velmoifc_2_21::Storage::Double:
        return PyFloat_Check(value.ptr());
    case velmoifc_2_21::Storage::Integer:
        return PyLong_Check(value.ptr());  // bool included
    case velmoifc_2_21::Storage::String:
        return PyUnicode_Check(value.ptr());
    default:
        return false;
    }
}

}  // namespace

int run_procedure(EngineCalls& calls, ModelCatalogue& catalogue, const TerminatedText& procedure,
                  const py::kwargs& arguments) {
    const std::wstring& name = procedure.text();
    identifier_info& entry = catalogue.get_identifier_info(procedure, true);
    const std::vector<int>& types = entry.procedure_args_types;
    const std::size_t given = arguments.size();
    const auto required = static_cast<std::size_t>(std::count_if(types.begin(), types.end(), isRequired));
    // For example, three declared arguments of which two are required, called with one keyword
    // argument, is refused here.
    if (given < required)
        throw VelmoException(kBindingErrorCode,
                             message("[run_procedure] Not enough arguments provided for procedure ", shownBriefly(name),
                                     ". Expected at least ", required, " arguments."));
    // This check also keeps types[position] in range in both loops below, since there are never
    // more keyword arguments than declared types.
    if (given > types.size())
        refuse("run_procedure", "Too many arguments provided for procedure ", shownBriefly(name), ". Expected at most ",
               types.size(), " arguments, got ", given, ".");

    // The i-th keyword argument stands for the procedure's i-th argument, whatever its name.
    std::size_t position = 0;
    for (const auto& [keyword, value] : arguments) {
        const int kind = storageKind(types[position]);
        ++position;
        if (!fitsKind(value, kind))
            refuse("run_procedure", "Invalid argument type for procedure ", shownBriefly(name), " at pos ", position,
                   ". Expected type: ", expectedTypeName(kind), " but got ",
                   typeNameOf(value));
    }

    // The engine is told no count: it reads one record per declared argument. Arguments not given
    // get a zero-filled record.
    std::vector<VelmoValueRecord> records(types.size(), VelmoValueRecord{});
    std::vector<std::wstring> texts;  // reserved: records point into these strings
    // Reserving `given` is enough, since each keyword argument adds at most one text.
    texts.reserve(given);
    position = 0;
    for (const auto& [keyword, value] : arguments) {
        VelmoValueRecord& record = records[position++];
        // The kind check above already matched each value to its slot, so str, int (bool included)
        // and otherwise float select the record field.
        if (PyUnicode_Check(value.ptr())) {
            std::wstring& text = texts.emplace_back(value.cast<std::wstring>());
            const auto which = [&] {
                return "Argument " + std::to_string(position) + " for procedure " + quoted(name);
            };
            refuseEmbeddedNul(text, "run_procedure", which);
            // A text goes with its terminator, which its length counts; the empty one as no text.
            const int length = engineTextLength(text.size(), "run_procedure", which);
            if (length > 0) text.push_back(L'\0');
            // For example, "ab" gives length 2 and a record length of 3, its terminator included;
            // an empty text gives 0 and no terminator.
            record.stringValue = {length > 0 ? length + 1 : 0, text.data()};
        } else if (PyLong_Check(value.ptr())) {
            // An int that no 32-bit int holds makes pybind11's cast throw here.
            record.intValue = value.cast<int>();
        } else {
            record.doubleValue = value.cast<double>();
        }
    }

    // The declared count and the catalogue's type array go along, covering the zero-filled records
    // of arguments that were not given.
    return calls.procedure_run(entry.procedure_handle, static_cast<int>(records.size()),
                               entry.procedure_args_types.data(), records.data());
}

}  // namespace velmopy
