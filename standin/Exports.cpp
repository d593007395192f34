// The engine functions: C linkage, W form for text, plain names otherwise. Each one records its
// call, honours an injected failure, and turns a Failure into status 0 and the last error. A
// failing call leaves its outputs untouched unless stated.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>

#include "Engine.h"
#include "ModelFile.h"
#include "Text.h"
#include "../engine/EngineNumbers.h"  // for the model-walk access codes only

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin {
namespace {

template <class Body>
int call(Fn fn, CallInfo& info, Body&& body) noexcept {
    Engine& engine = Engine::instance();
    int status = 0;
    try {
        Failure injected;
        if (engine.takeInjection(fn, injected)) {
            if (injected.message.empty()) injected.message = L"injected failure in " + widen(functionName(fn));
            if (fn != Fn::VelmoAPILastErrorW) engine.setLastError(injected.code, std::move(injected.message));
        } else {
            status = body(engine);
        }
    } catch (const Failure& f) {
        engine.setLastError(f.code, f.message);
        status = 0;
    } catch (const std::bad_alloc&) {
        engine.setLastError(Code::Internal, L"out of memory");
        status = 0;
    } catch (const std::exception& e) {
        engine.setLastError(Code::Internal, widen(e.what()));
        status = 0;
    }
    if (engine.logging()) {
        try {
            engine.log(fn, info, status);
        } catch (...) {  // a log that cannot grow loses the entry, never the call
        }
    }
    return status;
}

template <class T>
T& need(T* pointer, const wchar_t* what) {
    if (!pointer) fail(Code::InvalidArgument, std::wstring(L"null '") + what + L"' argument");
    return *pointer;
}

std::wstring_view textArgument(const wchar_t* text, const wchar_t* what) {
    need(text, what);
    return text;
}

Identifier& identifierOf(Engine& e, const Handle& h) { return e.model().identifiers[static_cast<std::size_t>(h.target)]; }

// The identifier whose data the handle reaches (an index handle reaches its set).
Identifier& dataOf(Engine& e, const Handle& h) {
    Model& m = e.model();
    return m.identifiers[static_cast<std::size_t>(m.dataIdentifier(h.target))];
}

// The set a handle stands for (an index handle: its set), with the handle's flags.
struct SetRef {
    int set;
    int flags;
};
SetRef setOfHandle(Engine& e, int handle) {
    const Handle& h = e.dataHandle(handle);
    return {e.model().setOf(h.target), h.flags};
}

int textLengthOf(const Identifier& id, const ValueRecord* value) {
    return id.storage == Storage::String && value ? value->stringValue.length : -1;
}

// Hands out up to `want` rows from the handle's cursor; the snapshot is taken by the first read.
int deliver(Engine& e, Handle& h, int want, int* tuples, ValueRecord* values) {
    Model& m = e.model();
    Identifier& id = dataOf(e, h);
    const bool isSet = id.kind == IdentifierKind::Set;
    Cursor& c = h.cursor;
    if (!c.started) {
        c.started = true;
        c.position = 0;
        if (isSet) {
            c.members = m.sets[static_cast<std::size_t>(id.set)].members;
            c.end = c.members.size();
        } else {
            c.order = id.values.order();
            c.end = id.values.rows();
            c.layout = id.values.layout();
        }
    }
    // Rows renumbered since the snapshot (emptied or filtered): nothing left to deliver.
    if (!isSet && c.layout != id.values.layout()) c.position = c.end;
    const auto n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(want), c.end - c.position));
    const int dim = m.dimension(id);
    if (isSet) {
        for (int k = 0; k < n; ++k) {
            tuples[k] = c.members[c.position + static_cast<std::size_t>(k)];
            std::memset(&values[k], 0, sizeof(double));
            values[k].intValue = 1;
        }
    } else if (!c.order) {
        const auto first = static_cast<std::uint32_t>(c.position);
        if (dim > 0 && n > 0) std::memcpy(tuples, id.values.key(first), sizeof(int) * static_cast<std::size_t>(n) * dim);
        if (id.storage == Storage::Double)
            for (int k = 0; k < n; ++k) values[k].doubleValue = id.values.cell(first + static_cast<std::uint32_t>(k)).number;
        else
            for (int k = 0; k < n; ++k) m.writeValue(id, first + static_cast<std::uint32_t>(k), values[k]);
    } else {
        for (int k = 0; k < n; ++k) {
            const std::uint32_t row = (*c.order)[c.position + static_cast<std::size_t>(k)];
            std::copy_n(id.values.key(row), dim, tuples + static_cast<std::size_t>(k) * dim);
            m.writeValue(id, row, values[k]);
        }
    }
    c.position += static_cast<std::size_t>(n);
    return n;
}

// The identifiers a domain query hands out set handles for, one per position. A parameter's
// declaration domain is its indices, an index's its set, a set's its superset (a root: itself);
// a root domain holds the root sets of those.
std::vector<int> domainIdentifiers(const Model& m, int identifier, bool root) {
    const Identifier& id = m.identifiers[static_cast<std::size_t>(identifier)];
    if (id.kind == IdentifierKind::Parameter && !root) return id.indices;
    std::vector<int> sets;  // Model::sets, one per position
    if (id.kind == IdentifierKind::Parameter) {
        for (const int index : id.indices) sets.push_back(m.identifiers[static_cast<std::size_t>(index)].set);
    } else {
        const int set = m.setOf(identifier);
        const int superset = m.sets[static_cast<std::size_t>(set)].superset;
        sets.push_back(id.kind == IdentifierKind::Set && superset >= 0 ? superset : set);
    }
    std::vector<int> identifiers;
    for (const int set : sets) {
        const int chosen = root ? m.sets[static_cast<std::size_t>(set)].root : set;
        identifiers.push_back(m.sets[static_cast<std::size_t>(chosen)].identifier);
    }
    return identifiers;
}

int domainQuery(Engine& e, int handle, int* domain, bool root) {
    const Handle& h = e.dataHandle(handle);
    const std::vector<int> identifiers = domainIdentifiers(e.model(), h.target, root);
    if (identifiers.empty()) return 1;
    int* out = &need(domain, L"domain");
    for (std::size_t p = 0; p < identifiers.size(); ++p) out[p] = e.issue(HandleKind::Set, identifiers[p], 0);
    return 1;
}

const wchar_t* nodeTypeName(int type) {
    switch (type) {
        case NodeType::Set: return L"set";
        case NodeType::Index: return L"index";
        case NodeType::Parameter: return L"parameter";
        case NodeType::ElementParameter: return L"element parameter";
        case NodeType::StringParameter: return L"string parameter";
        case NodeType::Variable: return L"variable";
        case NodeType::Procedure: return L"procedure";
        case NodeType::Section: return L"section";
        default: return nullptr;
    }
}

int clampToInt(long double value) {
    return static_cast<int>(std::clamp<long double>(value, INT_MIN, INT_MAX));
}

// One procedure argument as a number: doubles rounded half away from zero, texts by their length.
long double argumentNumber(const Procedure& p, std::size_t i, const ValueRecord& a) {
    switch (p.argumentTypes[i] & 0xF) {
        case Storage::Double:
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

int runProcedure(Model& m, const Procedure& p, const ValueRecord* args) {
    switch (p.kind) {
        case Procedure::Kind::Sum: {
            long double total = 0;
            for (std::size_t i = 0; i < p.argumentTypes.size(); ++i) total += argumentNumber(p, i, args[i]);
            return clampToInt(total);
        }
        case Procedure::Kind::Assign: {
            const auto i = static_cast<std::size_t>(p.argument);
            const int given = p.argumentTypes[i] & 0xF;
            const int storage = m.identifiers[static_cast<std::size_t>(p.target)].storage;
            ValueRecord value = args[i];  // the loader paired the argument with a fitting identifier
            if (storage == Storage::Double && given == Storage::Integer) value.doubleValue = args[i].intValue;
            if (storage == Storage::Integer && given == Storage::Double) value.intValue = clampToInt(argumentNumber(p, i, args[i]));
            m.assign(p.target, 0, 1, nullptr, &value);
            return 0;
        }
        case Procedure::Kind::Fail: fail(p.code, p.message);
    }
    return 0;
}

}  // namespace
}  // namespace standin

using namespace standin;

// ---------------------------------------------------------------- identifier attributes

STANDIN_EXPORT int VelmoAttributeNameW(int handle, StringRecord* name) {
    CallInfo info{.handle = handle, .textLength = name ? name->length : -1};
    return call(Fn::VelmoAttributeNameW, info, [&](Engine& e) {
        const std::wstring& text = identifierOf(e, e.dataHandle(handle)).name;
        writeText(need(name, L"name"), text);
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeType(int handle, int* type) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeType, info, [&](Engine& e) {
        const Identifier& id = identifierOf(e, e.dataHandle(handle));
        need(type, L"type") = id.type;
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeStorage(int handle, int* storage) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeStorage, info, [&](Engine& e) {
        const Identifier& id = identifierOf(e, e.dataHandle(handle));
        need(storage, L"storage") = id.storage;
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeDimension(int handle, int* fullDimension, int* slicedDimension) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeDimension, info, [&](Engine& e) {
        const int dim = e.model().dimension(identifierOf(e, e.dataHandle(handle)));
        int& full = need(fullDimension, L"fullDimension");
        int& sliced = need(slicedDimension, L"slicedDimension");
        full = sliced = dim;  // the stand-in slices nothing
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeRootDomain(int handle, int* domain) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeRootDomain, info, [&](Engine& e) { return domainQuery(e, handle, domain, true); });
}

STANDIN_EXPORT int VelmoAttributeDeclarationDomain(int handle, int* domain) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeDeclarationDomain, info,
                [&](Engine& e) { return domainQuery(e, handle, domain, false); });
}

STANDIN_EXPORT int VelmoAttributeCallDomain(int handle, int* domain) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeCallDomain, info, [&](Engine& e) { return domainQuery(e, handle, domain, false); });
}

STANDIN_EXPORT int VelmoAttributeSlicing(int handle, int* slicing) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeSlicing, info, [&](Engine& e) {
        const int dim = e.model().dimension(identifierOf(e, e.dataHandle(handle)));
        if (dim > 0) std::fill_n(&need(slicing, L"slicing"), dim, 0);
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeFlagsSet(int handle, int flags) {
    CallInfo info{.handle = handle, .flags = flags};
    return call(Fn::VelmoAttributeFlagsSet, info, [&](Engine& e) {
        e.dataHandle(handle).flags = flags;
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeFlagsGet(int handle, int* flags) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeFlagsGet, info, [&](Engine& e) {
        const Handle& h = e.dataHandle(handle);
        need(flags, L"flags") = h.flags | e.model().flagsOf(h.target);
        info.flags = *flags;
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeElementRange(int handle, int* rangeSet) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeElementRange, info, [&](Engine& e) {
        const Identifier& id = identifierOf(e, e.dataHandle(handle));
        int& out = need(rangeSet, L"rangeSet");
        // Only element parameters have a range; for the others the answer is "no set".
        out = id.range >= 0 ? e.issue(HandleKind::Set, e.model().sets[static_cast<std::size_t>(id.range)].identifier, 0) : 0;
        return 1;
    });
}

// ---------------------------------------------------------------- identifier handles

STANDIN_EXPORT int VelmoIdentifierHandleCreateW(const wchar_t* name, int* domain, int* slicing, int flags, int* handle) {
    CallInfo info{.flags = flags, .text = name};
    return call(Fn::VelmoIdentifierHandleCreateW, info, [&](Engine& e) {
        const std::wstring_view wanted = textArgument(name, L"name");
        int& out = need(handle, L"handle");
        Model& m = e.model();
        const auto it = m.identifierByName.find(wanted);
        if (it == m.identifierByName.end()) {
            if (m.procedureByName.contains(wanted)) fail(Code::WrongKind, inQuotes(wanted) + L" is a procedure, not an identifier");
            if (m.nodeByName.contains(wanted)) fail(Code::WrongKind, inQuotes(wanted) + L" is a section, not an identifier");
            fail(Code::UnknownIdentifier, L"unknown identifier " + inQuotes(wanted));
        }
        const Identifier& id = m.identifiers[static_cast<std::size_t>(it->second)];
        if (id.kind == IdentifierKind::Index) m.setOf(it->second);  // an index without set has no data
        const int dim = m.dimension(id);
        if ((domain && std::any_of(domain, domain + dim, [](int s) { return s != 0; })) ||
            (slicing && std::any_of(slicing, slicing + dim, [](int s) { return s != 0; })))
            fail(Code::Unsupported, L"the stand-in does not restrict or slice identifiers (" + inQuotes(wanted) + L")");
        out = e.issue(HandleKind::Identifier, it->second, flags);
        info.handle = out;
        return 1;
    });
}

STANDIN_EXPORT int VelmoIdentifierHandleDelete(int handle) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoIdentifierHandleDelete, info, [&](Engine& e) {
        e.release(handle, false);
        return 1;
    });
}

STANDIN_EXPORT int VelmoIdentifierEmpty(int handle) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoIdentifierEmpty, info, [&](Engine& e) {
        const Handle& h = e.dataHandle(handle);
        e.model().empty(e.model().dataIdentifier(h.target), h.flags);
        return 1;
    });
}

STANDIN_EXPORT int VelmoIdentifierDataVersion(int handle, int* dataVersion) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoIdentifierDataVersion, info, [&](Engine& e) {
        const Identifier& id = dataOf(e, e.dataHandle(handle));
        need(dataVersion, L"dataVersion") = static_cast<int>(id.version);
        return 1;
    });
}

// ---------------------------------------------------------------- values

STANDIN_EXPORT int VelmoValueCard(int handle, int* card) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoValueCard, info, [&](Engine& e) {
        const Handle& h = e.dataHandle(handle);
        need(card, L"card") = e.model().card(e.model().dataIdentifier(h.target));
        return 1;
    });
}

STANDIN_EXPORT int VelmoValueResetHandle(int handle) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoValueResetHandle, info, [&](Engine& e) {
        e.dataHandle(handle).cursor = Cursor{};
        return 1;
    });
}

STANDIN_EXPORT int VelmoValueNextW(int handle, int* tuple, ValueRecord* value) {
    CallInfo info{.handle = handle, .count = 1};
    return call(Fn::VelmoValueNextW, info, [&](Engine& e) {
        Handle& h = e.dataHandle(handle);
        const Identifier& id = dataOf(e, h);
        if (e.model().dimension(id) > 0) need(tuple, L"tuple");
        need(value, L"value");
        info.textLength = textLengthOf(id, value);
        info.delivered = deliver(e, h, 1, tuple, value);
        if (info.delivered == 0) fail(Code::EndOfData, L"no more values of " + inQuotes(id.name));
        return 1;
    });
}

STANDIN_EXPORT int VelmoValueNextMultiW(int handle, int* count, int* tuples, ValueRecord* values) {
    CallInfo info{.handle = handle, .count = count ? *count : -1};
    return call(Fn::VelmoValueNextMultiW, info, [&](Engine& e) {
        Handle& h = e.dataHandle(handle);
        const Identifier& id = dataOf(e, h);
        int& rows = need(count, L"count");
        if (rows <= 0) fail(Code::InvalidArgument, L"asked for " + std::to_wstring(rows) + L" rows of " + inQuotes(id.name));
        if (e.model().dimension(id) > 0) need(tuples, L"tuples");
        need(values, L"values");
        info.textLength = textLengthOf(id, values);
        rows = info.delivered = deliver(e, h, rows, tuples, values);
        if (rows == 0 && e.endStyle == EndStyle::Failure) fail(Code::EndOfData, L"no more values of " + inQuotes(id.name));
        return 1;
    });
}

STANDIN_EXPORT int VelmoValueRetrieveW(int handle, int* tuple, ValueRecord* value) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoValueRetrieveW, info, [&](Engine& e) {
        const Handle& h = e.dataHandle(handle);
        const int data = e.model().dataIdentifier(h.target);
        info.textLength = textLengthOf(e.model().identifiers[static_cast<std::size_t>(data)], value);
        e.model().retrieve(data, tuple, need(value, L"value"));
        return 1;
    });
}

STANDIN_EXPORT int VelmoValueAssignW(int handle, int* tuple, ValueRecord* value) {
    CallInfo info{.handle = handle, .count = 1};
    return call(Fn::VelmoValueAssignW, info, [&](Engine& e) {
        const Handle& h = e.dataHandle(handle);
        const int data = e.model().dataIdentifier(h.target);
        info.textLength = textLengthOf(e.model().identifiers[static_cast<std::size_t>(data)], value);
        e.model().assign(data, h.flags, 1, tuple, &need(value, L"value"));
        return 1;
    });
}

STANDIN_EXPORT int VelmoValueAssignMultiW(int handle, int count, int* tuples, ValueRecord* values) {
    CallInfo info{.handle = handle, .count = count};
    return call(Fn::VelmoValueAssignMultiW, info, [&](Engine& e) {
        const Handle& h = e.dataHandle(handle);
        const int data = e.model().dataIdentifier(h.target);
        info.textLength = count > 0 ? textLengthOf(e.model().identifiers[static_cast<std::size_t>(data)], values) : -1;
        e.model().assign(data, h.flags, count, tuples, values);
        return 1;
    });
}

// ---------------------------------------------------------------- sets and elements

STANDIN_EXPORT int VelmoSetElementNumberW(int set, const wchar_t* name, int mode, int* element, int* secondResult) {
    CallInfo info{.handle = set, .flags = mode, .text = name};
    return call(Fn::VelmoSetElementNumberW, info, [&](Engine& e) {
        const SetRef s = setOfHandle(e, set);
        const std::wstring_view wanted = textArgument(name, L"name");
        int& out = need(element, L"element");
        bool created = false;
        out = e.model().elementNumber(s.set, wanted, mode, s.flags, created);
        if (secondResult) *secondResult = created ? 1 : 0;  // 1: the call created the element
        return 1;
    });
}

STANDIN_EXPORT int VelmoSetAddElementW(int set, const wchar_t* name, int* element) {
    CallInfo info{.handle = set, .text = name};
    return call(Fn::VelmoSetAddElementW, info, [&](Engine& e) {
        const SetRef s = setOfHandle(e, set);
        const std::wstring_view wanted = textArgument(name, L"name");
        int& out = need(element, L"element");
        out = e.model().addElement(s.set, wanted, s.flags);
        return 1;
    });
}

STANDIN_EXPORT int VelmoSetAddElementRecursiveMulti(int set, int count, int* elements) {
    CallInfo info{.handle = set, .count = count};
    return call(Fn::VelmoSetAddElementRecursiveMulti, info, [&](Engine& e) {
        const SetRef s = setOfHandle(e, set);
        e.model().addElementsRecursive(s.set, count, elements, s.flags);
        return 1;
    });
}

STANDIN_EXPORT int VelmoSetElementToNameW(int set, int element, StringRecord* name) {
    CallInfo info{.handle = set, .count = element, .textLength = name ? name->length : -1};
    return call(Fn::VelmoSetElementToNameW, info, [&](Engine& e) {
        const std::wstring& text = e.model().elementName(setOfHandle(e, set).set, element);
        writeText(need(name, L"name"), text);
        return 1;
    });
}

STANDIN_EXPORT int VelmoSetOrdinalToNameW(int set, int ordinal, StringRecord* name) {
    CallInfo info{.handle = set, .count = ordinal, .textLength = name ? name->length : -1};
    return call(Fn::VelmoSetOrdinalToNameW, info, [&](Engine& e) {
        const std::wstring& text = e.model().ordinalName(setOfHandle(e, set).set, ordinal);
        writeText(need(name, L"name"), text);
        return 1;
    });
}

STANDIN_EXPORT int VelmoSetNameToElementW(int set, const wchar_t* name, int* element) {
    CallInfo info{.handle = set, .text = name};
    return call(Fn::VelmoSetNameToElementW, info, [&](Engine& e) {
        const int found = e.model().nameToElement(setOfHandle(e, set).set, textArgument(name, L"name"));
        need(element, L"element") = found;
        return 1;
    });
}

// A value, not a status: non-zero for a calendar (its root set, or an index over it).
STANDIN_EXPORT int VelmoSetIsCalendar(int set) {
    CallInfo info{.handle = set};
    return call(Fn::VelmoSetIsCalendar, info, [&](Engine& e) { return e.model().isCalendar(setOfHandle(e, set).set) ? 1 : 0; });
}

STANDIN_EXPORT int VelmoSetElementToDate(int set, int element, int* year, int* month, int* day, int* hour, int* minute,
                                         int* second) {
    CallInfo info{.handle = set, .count = element};
    return call(Fn::VelmoSetElementToDate, info, [&](Engine& e) {
        const DateTime t = e.model().elementToDate(setOfHandle(e, set).set, element);
        int* out[] = {&need(year, L"year"), &need(month, L"month"), &need(day, L"day"),
                      &need(hour, L"hour"), &need(minute, L"minute"), &need(second, L"second")};
        *out[0] = t.year, *out[1] = t.month, *out[2] = t.day, *out[3] = t.hour, *out[4] = t.minute, *out[5] = t.second;
        return 1;
    });
}

// Status 1 with element 0 for an instant outside the calendar (or outside the subset given).
STANDIN_EXPORT int VelmoSetDateToElement(int set, int year, int month, int day, int hour, int minute, int second,
                                         int* element) {
    CallInfo info{.handle = set};
    return call(Fn::VelmoSetDateToElement, info, [&](Engine& e) {
        const int s = setOfHandle(e, set).set;
        int& out = need(element, L"element");
        out = e.model().dateToElement(s, DateTime{year, month, day, hour, minute, second});
        return 1;
    });
}

// ---------------------------------------------------------------- procedures

STANDIN_EXPORT int VelmoProcedureHandleCreateW(const wchar_t* name, int* procedure, int* argumentCount,
                                               int* argumentTypes) {
    CallInfo info{.text = name};
    return call(Fn::VelmoProcedureHandleCreateW, info, [&](Engine& e) {
        const std::wstring_view wanted = textArgument(name, L"name");
        Model& m = e.model();
        const auto it = m.procedureByName.find(wanted);
        if (it == m.procedureByName.end()) {
            if (m.nodeByName.contains(wanted)) fail(Code::WrongKind, inQuotes(wanted) + L" is not a procedure");
            fail(Code::UnknownIdentifier, L"unknown procedure " + inQuotes(wanted));
        }
        const std::vector<int>& types = m.procedures[static_cast<std::size_t>(it->second)].argumentTypes;
        int& handle = need(procedure, L"procedure");
        int& count = need(argumentCount, L"argumentCount");
        // The caller's buffer has no stated size: never more than 32 words, the count says the rest.
        const std::size_t written = std::min<std::size_t>(types.size(), kMaxArgumentWords);
        if (written > 0) std::copy_n(types.begin(), written, &need(argumentTypes, L"argumentTypes"));
        count = static_cast<int>(types.size());
        handle = info.handle = e.issue(HandleKind::Procedure, it->second, 0);
        info.count = count;
        return 1;
    });
}

STANDIN_EXPORT int VelmoProcedureHandleDelete(int procedure) {
    CallInfo info{.handle = procedure};
    return call(Fn::VelmoProcedureHandleDelete, info, [&](Engine& e) {
        e.release(procedure, true);
        return 1;
    });
}

// No count arrives: exactly one record is read per declared argument type word.
STANDIN_EXPORT int VelmoProcedureRunW(int procedure, int* argumentTypes, ValueRecord* arguments, int* result) {
    CallInfo info{.handle = procedure};
    return call(Fn::VelmoProcedureRunW, info, [&](Engine& e) {
        Model& m = e.model();
        const Procedure& p = m.procedures[static_cast<std::size_t>(e.procedureHandle(procedure).target)];
        info.count = static_cast<int>(p.argumentTypes.size());
        if (!p.argumentTypes.empty()) {
            need(arguments, L"arguments");
            need(argumentTypes, L"argumentTypes");
        }
        for (std::size_t i = 0; i < p.argumentTypes.size(); ++i)
            if ((p.argumentTypes[i] & 0xF) == Storage::String) {
                info.textLength = arguments[i].stringValue.length;
                break;
            }
        int& out = need(result, L"result");
        out = runProcedure(m, p, arguments);
        return 1;
    });
}

// ---------------------------------------------------------------- errors and project

// No capacity arrives: at most 4095 characters and a terminator are written.
STANDIN_EXPORT int VelmoAPILastErrorW(int* code, wchar_t* message) {
    CallInfo info;
    return call(Fn::VelmoAPILastErrorW, info, [&](Engine& e) {
        if (code) *code = e.lastErrorCode();
        if (message) {
            const std::wstring& text = e.lastErrorText();
            const std::size_t n = std::min<std::size_t>(text.size(), kLastErrorChars);
            std::copy_n(text.data(), n, message);
            message[n] = 0;
            info.textLength = static_cast<int>(n);
        }
        return 1;
    });
}

STANDIN_EXPORT int VelmoProjectOpenW(const wchar_t* commandLine, int* project) {
    CallInfo info{.text = commandLine};
    return call(Fn::VelmoProjectOpenW, info, [&](Engine& e) {
        std::string path = narrow(textArgument(commandLine, L"commandLine"));
        const auto first = path.find_first_not_of(" \t\r\n");
        path = first == std::string::npos ? std::string() : path.substr(first, path.find_last_not_of(" \t\r\n") - first + 1);
        if (path.empty()) fail(Code::ModelFile, L"empty project command: expected the path of a model file");
        int& out = need(project, L"project");
        e.install(loadModelFile(path), true, path);  // a model that fails to load leaves the old one
        out = info.handle = e.openProject();
        return 1;
    });
}

STANDIN_EXPORT int VelmoProjectClose(int project, int mode) {
    CallInfo info{.handle = project, .flags = mode};
    return call(Fn::VelmoProjectClose, info, [&](Engine& e) {
        if (project == 0 || project != e.project())
            fail(Code::StaleHandle, L"unknown project handle " + std::to_wstring(project));
        e.unload();
        return 1;
    });
}

// ---------------------------------------------------------------- model tree

STANDIN_EXPORT int VelmoMeRootCount(int* count) {
    CallInfo info;
    return call(Fn::VelmoMeRootCount, info, [&](Engine& e) {
        need(count, L"count") = static_cast<int>(e.model().roots.size());
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeOpenRoot(int position, int* node) {
    CallInfo info{.count = position};
    return call(Fn::VelmoMeOpenRoot, info, [&](Engine& e) {
        const Model& m = e.model();
        int& out = need(node, L"node");
        if (position == velmo_engine_codes::kModelWalkBegin || position == velmo_engine_codes::kModelWalkEnd) {
            out = 0;  // the walk's opening and closing calls open no node
            return 1;
        }
        if (position < 0 || static_cast<std::size_t>(position) >= m.roots.size())
            fail(Code::InvalidArgument, L"root position " + std::to_wstring(position) + L" is outside 0.." +
                                            std::to_wstring(static_cast<long long>(m.roots.size()) - 1));
        out = info.handle = e.nodeHandle(m.roots[static_cast<std::size_t>(position)]);
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeOpenNodeW(const wchar_t* name, int scope, int* node) {
    CallInfo info{.flags = scope, .text = name};
    return call(Fn::VelmoMeOpenNodeW, info, [&](Engine& e) {
        const std::wstring_view wanted = textArgument(name, L"name");
        const Model& m = e.model();
        const auto it = m.nodeByName.find(wanted);
        if (it == m.nodeByName.end()) fail(Code::UnknownIdentifier, L"no node is called " + inQuotes(wanted));
        need(node, L"node") = info.handle = e.nodeHandle(it->second);
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeNameW(int node, StringRecord* name) {
    CallInfo info{.handle = node, .textLength = name ? name->length : -1};
    return call(Fn::VelmoMeNameW, info, [&](Engine& e) {
        const int n = e.nodeIndex(node);
        writeText(need(name, L"name"), e.model().nodes[static_cast<std::size_t>(n)].name);
        return 1;
    });
}

// Names are unique model-wide, so a node's name relative to any node is its bare name.
STANDIN_EXPORT int VelmoMeRelativeNameW(int node, int relativeTo, StringRecord* name) {
    CallInfo info{.handle = node, .flags = relativeTo, .textLength = name ? name->length : -1};
    return call(Fn::VelmoMeRelativeNameW, info, [&](Engine& e) {
        const int n = e.nodeIndex(node);
        if (relativeTo != 0) e.nodeIndex(relativeTo);
        writeText(need(name, L"name"), e.model().nodes[static_cast<std::size_t>(n)].name);
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeType(int node, int* type) {
    CallInfo info{.handle = node};
    return call(Fn::VelmoMeType, info, [&](Engine& e) {
        const Node& n = e.model().nodes[static_cast<std::size_t>(e.nodeIndex(node))];
        if (n.typeError) fail(n.typeError, L"node " + inQuotes(n.name) + L" has no type");
        need(type, L"type") = n.type;
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeTypeNameW(int type, StringRecord* name) {
    CallInfo info{.count = type, .textLength = name ? name->length : -1};
    return call(Fn::VelmoMeTypeNameW, info, [&](Engine&) {
        const wchar_t* text = nodeTypeName(type);
        if (!text) fail(Code::InvalidArgument, L"unknown node type " + std::to_wstring(type));
        writeText(need(name, L"name"), text);
        return 1;
    });
}

// An attribute never set reads as the empty text.
STANDIN_EXPORT int VelmoMeGetAttributeW(int node, int attribute, StringRecord* text) {
    CallInfo info{.handle = node, .count = attribute, .textLength = text ? text->length : -1};
    return call(Fn::VelmoMeGetAttributeW, info, [&](Engine& e) {
        const Node& n = e.model().nodes[static_cast<std::size_t>(e.nodeIndex(node))];
        const auto it = n.attributes.find(attribute);
        writeText(need(text, L"text"), it == n.attributes.end() ? std::wstring_view() : std::wstring_view(it->second));
        return 1;
    });
}

// Attribute 60 of an index binds it to a set (or, empty, to none) while no identifier uses it.
STANDIN_EXPORT int VelmoMeSetAttributeW(int node, int attribute, const wchar_t* text) {
    CallInfo info{.handle = node, .count = attribute, .text = text};
    return call(Fn::VelmoMeSetAttributeW, info, [&](Engine& e) {
        Model& m = e.model();
        Node& n = m.nodes[static_cast<std::size_t>(e.nodeIndex(node))];
        std::wstring value(textArgument(text, L"text"));
        info.textLength = static_cast<int>(value.size());
        if (attribute <= 0) fail(Code::InvalidArgument, L"attribute number " + std::to_wstring(attribute));
        const bool isIndex = n.identifier >= 0 && m.identifiers[static_cast<std::size_t>(n.identifier)].kind == IdentifierKind::Index;
        if (isIndex && attribute == kSetAttribute) {
            for (const Identifier& id : m.identifiers)
                if (std::find(id.indices.begin(), id.indices.end(), n.identifier) != id.indices.end())
                    fail(Code::ReadOnly, L"index " + inQuotes(n.name) + L" is used by " + inQuotes(id.name) +
                                             L": its set cannot change");
            int set = -1;
            if (!value.empty()) {
                const auto it = m.identifierByName.find(value);
                if (it == m.identifierByName.end() || m.identifiers[static_cast<std::size_t>(it->second)].kind != IdentifierKind::Set)
                    fail(Code::UnknownIdentifier, L"no set is called " + inQuotes(value));
                set = m.identifiers[static_cast<std::size_t>(it->second)].set;
            }
            m.identifiers[static_cast<std::size_t>(n.identifier)].set = set;
        }
        n.attributes[attribute] = std::move(value);
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeAttributes(int node, int* attributes, int capacity, int* count) {
    CallInfo info{.handle = node, .count = capacity};
    return call(Fn::VelmoMeAttributes, info, [&](Engine& e) {
        const Node& n = e.model().nodes[static_cast<std::size_t>(e.nodeIndex(node))];
        if (capacity < 0) fail(Code::InvalidArgument, L"negative attribute capacity " + std::to_wstring(capacity));
        int& total = need(count, L"count");
        if (capacity > 0 && !n.attributes.empty()) need(attributes, L"attributes");
        int i = 0;
        for (const auto& [number, value] : n.attributes)
            if (i < capacity) attributes[i++] = number;
        total = static_cast<int>(n.attributes.size());
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeAttributeNameW(int attribute, StringRecord* name) {
    CallInfo info{.count = attribute, .textLength = name ? name->length : -1};
    return call(Fn::VelmoMeAttributeNameW, info, [&](Engine&) {
        if (attribute <= 0) fail(Code::InvalidArgument, L"attribute number " + std::to_wstring(attribute));
        writeText(need(name, L"name"), attribute == kSetAttribute ? std::wstring(L"set") : L"attribute " + std::to_wstring(attribute));
        return 1;
    });
}

// Status 1 with 0 when there is no child or no next sibling.
STANDIN_EXPORT int VelmoMeFirst(int node, int* firstChild) {
    CallInfo info{.handle = node};
    return call(Fn::VelmoMeFirst, info, [&](Engine& e) {
        const Node& n = e.model().nodes[static_cast<std::size_t>(e.nodeIndex(node))];
        need(firstChild, L"firstChild") = n.firstChild >= 0 ? e.nodeHandle(n.firstChild) : 0;
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeNext(int node, int* nextSibling) {
    CallInfo info{.handle = node};
    return call(Fn::VelmoMeNext, info, [&](Engine& e) {
        const Node& n = e.model().nodes[static_cast<std::size_t>(e.nodeIndex(node))];
        need(nextSibling, L"nextSibling") = n.nextSibling >= 0 ? e.nodeHandle(n.nextSibling) : 0;
        return 1;
    });
}
