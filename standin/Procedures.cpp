/*
 * Finds procedures by name and runs one of three actions on the caller's argument records. Sum
 * adds the arguments as numbers, Assign writes one argument into a target identifier, and Fail
 * throws the procedure's own code and message. The low four bits of each argument type word pick
 * which union member of its record is read.
 */
#include "Procedures.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <string>

namespace standin {

namespace {

// Clamping before the cast keeps out-of-range values defined: 3e9 becomes INT_MAX.
int clampToInt(long double value) {
    return static_cast<int>(std::clamp<long double>(value, INT_MIN, INT_MAX));
}

// One procedure argument as a number: doubles rounded half away from zero, texts by their length.
long double argumentNumber(const Procedure& p, std::size_t i, const ValueRecord& a) {
    switch (p.argumentTypes[i] & 0xF) {
        case Storage::Double:
            // NaN and infinities are refused, since rounding and clamping give them no usable
            // integer.
            if (!std::isfinite(a.doubleValue))
                fail(Code::InvalidArgument, L"argument " + std::to_wstring(i + 1) + L" of " + inQuotes(p.name) +
                                                L" is not a finite number");
            return std::round(static_cast<long double>(a.doubleValue));
        case Storage::Integer:
        case Storage::Element: return a.intValue;
        case Storage::String: return a.stringValue.text ? static_cast<long double>(std::wcslen(a.stringValue.text)) : 0;
        default: return 0;
    }
}

}  // namespace

int procedureNamed(const Model& m, std::wstring_view name) {
    const auto it = m.procedureByName.find(name);
    if (it != m.procedureByName.end()) return it->second;
    // A name that belongs to some other node fails as the wrong kind rather than as unknown.
    if (m.nodeByName.contains(name)) fail(Code::WrongKind, inQuotes(name) + L" is not a procedure");
    fail(Code::UnknownIdentifier, L"unknown procedure " + inQuotes(name));
}

int runProcedure(Model& m, const Procedure& p, const ValueRecord* arguments) {
    switch (p.kind) {
        case Procedure::Kind::Sum: {
            long double total = 0;
            // Sums in long double before one clamp: a double 2.5, an integer 4 and the text "abc"
            // give 3 + 4 + 3 = 10.
            for (std::size_t i = 0; i < p.argumentTypes.size(); ++i) total += argumentNumber(p, i, arguments[i]);
            return clampToInt(total);
        }
        case Procedure::Kind::Assign: {
            const auto i = static_cast<std::size_t>(p.argument);
            const int given = p.argumentTypes[i] & 0xF;
            const int storage = m.identifiers[static_cast<std::size_t>(p.target)].storage;
            ValueRecord value = arguments[i];  // the loader paired the argument with a fitting identifier
            // Because value is a union copy, writing doubleValue replaces the integer in place; a
            // double given to an integer target is rounded and clamped instead.
            if (storage == Storage::Double && given == Storage::Integer) value.doubleValue = arguments[i].intValue;
            if (storage == Storage::Integer && given == Storage::Double)
                value.intValue = clampToInt(argumentNumber(p, i, arguments[i]));
            m.assign(p.target, 0, 1, nullptr, &value);
            return 0;
        }
        case Procedure::Kind::Fail: fail(p.code, p.message);
    }
    return 0;
}

}  // namespace standin
