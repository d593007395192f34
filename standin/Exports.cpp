// The engine functions: C linkage, W form for text, plain names otherwise. Each one records its
// call, honours an injected failure, and turns a Failure into status 0 and the last error. A
// failing call leaves its outputs untouched unless stated.

#include <algorithm>
#include <new>

#include "Engine.h"
#include "ModelFile.h"
#include "ModelTree.h"
#include "Procedures.h"
#include "Text.h"

// C linkage and default visibility keep each name unmangled and exported, even in a build that
// hides symbols by default.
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
            // An injected failure in VelmoAPILastErrorW leaves the stored error alone, so the
            // error being read is not replaced by the injection.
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

int textLengthOf(const Identifier& id, const ValueRecord* value) {
    // -1 for non-string storage or a null record; otherwise the length the caller sent, read
    // before the call writes the record.
    return id.storage == Storage::String && value ? value->stringValue.length : -1;
}

int domainQuery(Engine& e, int handle, int* domain, bool root) {
    // Set handles are issued only when the identifier has domain sets, one per position, so a
    // scalar needs no domain buffer. root is passed through to domainIdentifiers.
    const std::vector<int> identifiers = e.model().domainIdentifiers(e.dataHandle(handle).target, root);
    if (!identifiers.empty()) e.issueSetHandles(identifiers, &need(domain, L"domain"));
    return 1;
}

}  // namespace
}  // namespace standin

using namespace standin;

// ---------------------------------------------------------------- identifier attributes

STANDIN_EXPORT int VelmoAttributeNameW(int handle, StringRecord* name) {
    // The length logged is the record's length before the body writes into it.
    CallInfo info{.handle = handle, .textLength = name ? name->length : -1};
    return call(Fn::VelmoAttributeNameW, info, [&](Engine& e) {
        const std::wstring& text = e.identifierOf(handle).name;
        writeText(need(name, L"name"), text);
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeType(int handle, int* type) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeType, info, [&](Engine& e) {
        const Identifier& id = e.identifierOf(handle);
        need(type, L"type") = id.type;
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeStorage(int handle, int* storage) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeStorage, info, [&](Engine& e) {
        const Identifier& id = e.identifierOf(handle);
        need(storage, L"storage") = id.storage;
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeDimension(int handle, int* fullDimension, int* slicedDimension) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeDimension, info, [&](Engine& e) {
        // The dimension comes from the identifier the handle was made for, so an index handle
        // reports the index's own dimension.
        const int dim = e.model().dimension(e.identifierOf(handle));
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
    // The call domain is queried exactly as the declaration domain, so the two report the same
    // sets.
    return call(Fn::VelmoAttributeCallDomain, info, [&](Engine& e) { return domainQuery(e, handle, domain, false); });
}

STANDIN_EXPORT int VelmoAttributeSlicing(int handle, int* slicing) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeSlicing, info, [&](Engine& e) {
        const int dim = e.model().dimension(e.identifierOf(handle));
        // A scalar never reads slicing, so it may be null; otherwise dim zeros say no position is
        // sliced.
        if (dim > 0) std::fill_n(&need(slicing, L"slicing"), dim, 0);
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeFlagsSet(int handle, int flags) {
    CallInfo info{.handle = handle, .flags = flags};
    return call(Fn::VelmoAttributeFlagsSet, info, [&](Engine& e) {
        // Replaces the handle's own flags only; the identifier's flags are left as they are and
        // ORed back in on read.
        e.dataHandle(handle).flags = flags;
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeFlagsGet(int handle, int* flags) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeFlagsGet, info, [&](Engine& e) {
        const int all = e.flagsOf(handle);
        need(flags, L"flags") = all;
        // The log records the combined flags returned, not any argument.
        info.flags = all;
        return 1;
    });
}

STANDIN_EXPORT int VelmoAttributeElementRange(int handle, int* rangeSet) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoAttributeElementRange, info, [&](Engine& e) {
        const Identifier& id = e.identifierOf(handle);
        int& out = need(rangeSet, L"rangeSet");
        // Each call issues a new set handle, counted as live until deleted; 0 means no range and
        // issues nothing.
        out = e.issueRangeHandle(id);
        return 1;
    });
}

// ---------------------------------------------------------------- identifier handles

STANDIN_EXPORT int VelmoIdentifierHandleCreateW(const wchar_t* name, int* domain, int* slicing, int flags, int* handle) {
    CallInfo info{.flags = flags, .text = name};
    return call(Fn::VelmoIdentifierHandleCreateW, info, [&](Engine& e) {
        const std::wstring_view wanted = textArgument(name, L"name");
        int& out = need(handle, L"handle");
        // The issued handle is also recorded in the log entry.
        out = info.handle = e.createIdentifierHandle(wanted, domain, slicing, flags);
        return 1;
    });
}

STANDIN_EXPORT int VelmoIdentifierHandleDelete(int handle) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoIdentifierHandleDelete, info, [&](Engine& e) {
        // dataHandle accepts identifier and set handles, so set handles from domain and range
        // queries are released here too. A procedure handle fails with WrongKind.
        e.release(handle, false);
        return 1;
    });
}

STANDIN_EXPORT int VelmoIdentifierEmpty(int handle) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoIdentifierEmpty, info, [&](Engine& e) {
        const Handle& h = e.dataHandle(handle);
        // Empties the data identifier behind the handle, which for an index is its set, with the
        // handle's flags passed through.
        e.model().empty(e.model().dataIdentifier(h.target), h.flags);
        return 1;
    });
}

STANDIN_EXPORT int VelmoIdentifierDataVersion(int handle, int* dataVersion) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoIdentifierDataVersion, info, [&](Engine& e) {
        const Identifier& id = e.dataOf(e.dataHandle(handle));
        // The identifier's version is narrowed to int for the caller.
        need(dataVersion, L"dataVersion") = static_cast<int>(id.version);
        return 1;
    });
}

// ---------------------------------------------------------------- values

STANDIN_EXPORT int VelmoValueCard(int handle, int* card) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoValueCard, info, [&](Engine& e) {
        const Handle& h = e.dataHandle(handle);
        // Cardinality of the data identifier, so an index handle reports its set's size.
        need(card, L"card") = e.model().card(e.model().dataIdentifier(h.target));
        return 1;
    });
}

STANDIN_EXPORT int VelmoValueResetHandle(int handle) {
    CallInfo info{.handle = handle};
    return call(Fn::VelmoValueResetHandle, info, [&](Engine& e) {
        // A fresh cursor: the next read takes a new snapshot and starts again from the first row.
        e.dataHandle(handle).cursor = Cursor{};
        return 1;
    });
}

STANDIN_EXPORT int VelmoValueNextW(int handle, int* tuple, ValueRecord* value) {
    CallInfo info{.handle = handle, .count = 1};
    return call(Fn::VelmoValueNextW, info, [&](Engine& e) {
        Handle& h = e.dataHandle(handle);
        Identifier& id = e.dataOf(h);
        // tuple is needed only for a dimensioned identifier, so a scalar may pass null.
        if (e.model().dimension(id) > 0) need(tuple, L"tuple");
        need(value, L"value");
        info.textLength = textLengthOf(id, value);
        // Delivers one row and advances the cursor. At the end it returns 0 whatever endStyle
        // says.
        info.delivered = h.cursor.deliver(e.model(), id, 1, tuple, value);
        // Every read ends here: reported as a failure without the cost of throwing one.
        if (info.delivered == 0) return e.setLastError(Code::EndOfData, endOfDataMessage(id)), 0;
        return 1;
    });
}

STANDIN_EXPORT int VelmoValueNextMultiW(int handle, int* count, int* tuples, ValueRecord* values) {
    CallInfo info{.handle = handle, .count = count ? *count : -1};
    return call(Fn::VelmoValueNextMultiW, info, [&](Engine& e) {
        Handle& h = e.dataHandle(handle);
        Identifier& id = e.dataOf(h);
        int& rows = need(count, L"count");
        // rows is both input and output: on success it holds the number delivered. For example,
        // asking for 100 with 30 left gives 30, and the next call gives 0.
        if (rows <= 0) fail(Code::InvalidArgument, L"asked for " + std::to_wstring(rows) + L" rows of " + inQuotes(id.name));
        if (e.model().dimension(id) > 0) need(tuples, L"tuples");
        need(values, L"values");
        info.textLength = textLengthOf(id, values);
        rows = info.delivered = h.cursor.deliver(e.model(), id, rows, tuples, values);
        // With EndStyle::EmptyBatch an exhausted read is status 1 with count 0. The default
        // reports EndOfData, as VelmoValueNextW does.
        if (rows == 0 && e.endStyle == EndStyle::Failure) return e.setLastError(Code::EndOfData, endOfDataMessage(id)), 0;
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
        // One row is assigned with the handle's flags; value must be non-null, while tuple goes to
        // assign as given.
        e.model().assign(data, h.flags, 1, tuple, &need(value, L"value"));
        return 1;
    });
}

STANDIN_EXPORT int VelmoValueAssignMultiW(int handle, int count, int* tuples, ValueRecord* values) {
    CallInfo info{.handle = handle, .count = count};
    return call(Fn::VelmoValueAssignMultiW, info, [&](Engine& e) {
        const Handle& h = e.dataHandle(handle);
        const int data = e.model().dataIdentifier(h.target);
        // The first record's text length is read only when count is positive, since values may
        // hold no record otherwise.
        info.textLength = count > 0 ? textLengthOf(e.model().identifiers[static_cast<std::size_t>(data)], values) : -1;
        e.model().assign(data, h.flags, count, tuples, values);
        return 1;
    });
}

// ---------------------------------------------------------------- sets and elements

STANDIN_EXPORT int VelmoSetElementNumberW(int set, const wchar_t* name, int mode, int* element, int* secondResult) {
    CallInfo info{.handle = set, .flags = mode, .text = name};
    return call(Fn::VelmoSetElementNumberW, info, [&](Engine& e) {
        const SetRef s = e.setOf(set);
        const std::wstring_view wanted = textArgument(name, L"name");
        int& out = need(element, L"element");
        bool created = false;
        // mode and the handle's flags go to elementNumber, which reports through created whether
        // it added the element. secondResult is optional.
        out = e.model().elementNumber(s.set, wanted, mode, s.flags, created);
        if (secondResult) *secondResult = created ? 1 : 0;  // 1: the call created the element
        return 1;
    });
}

STANDIN_EXPORT int VelmoSetAddElementW(int set, const wchar_t* name, int* element) {
    CallInfo info{.handle = set, .text = name};
    return call(Fn::VelmoSetAddElementW, info, [&](Engine& e) {
        const SetRef s = e.setOf(set);
        const std::wstring_view wanted = textArgument(name, L"name");
        int& out = need(element, L"element");
        // The handle's flags pass through, as for every set call that may add elements.
        out = e.model().addElement(s.set, wanted, s.flags);
        return 1;
    });
}

STANDIN_EXPORT int VelmoSetAddElementRecursiveMulti(int set, int count, int* elements) {
    CallInfo info{.handle = set, .count = count};
    return call(Fn::VelmoSetAddElementRecursiveMulti, info, [&](Engine& e) {
        const SetRef s = e.setOf(set);
        // count and elements go to addElementsRecursive as given.
        e.model().addElementsRecursive(s.set, count, elements, s.flags);
        return 1;
    });
}

STANDIN_EXPORT int VelmoSetElementToNameW(int set, int element, StringRecord* name) {
    // The element number is logged in the count field.
    CallInfo info{.handle = set, .count = element, .textLength = name ? name->length : -1};
    return call(Fn::VelmoSetElementToNameW, info, [&](Engine& e) {
        const std::wstring& text = e.model().elementName(e.setOf(set).set, element);
        writeText(need(name, L"name"), text);
        return 1;
    });
}

STANDIN_EXPORT int VelmoSetOrdinalToNameW(int set, int ordinal, StringRecord* name) {
    CallInfo info{.handle = set, .count = ordinal, .textLength = name ? name->length : -1};
    return call(Fn::VelmoSetOrdinalToNameW, info, [&](Engine& e) {
        const std::wstring& text = e.model().ordinalName(e.setOf(set).set, ordinal);
        writeText(need(name, L"name"), text);
        return 1;
    });
}

STANDIN_EXPORT int VelmoSetNameToElementW(int set, const wchar_t* name, int* element) {
    CallInfo info{.handle = set, .text = name};
    return call(Fn::VelmoSetNameToElementW, info, [&](Engine& e) {
        const int found = e.model().nameToElement(e.setOf(set).set, textArgument(name, L"name"));
        need(element, L"element") = found;
        return 1;
    });
}

// A value, not a status: non-zero for a calendar (its root set, or an index over it).
STANDIN_EXPORT int VelmoSetIsCalendar(int set) {
    CallInfo info{.handle = set};
    // call also returns 0 on a failure, the same value as a set that is not a calendar.
    return call(Fn::VelmoSetIsCalendar, info, [&](Engine& e) { return e.model().isCalendar(e.setOf(set).set) ? 1 : 0; });
}

STANDIN_EXPORT int VelmoSetElementToDate(int set, int element, int* year, int* month, int* day, int* hour, int* minute,
                                         int* second) {
    CallInfo info{.handle = set, .count = element};
    return call(Fn::VelmoSetElementToDate, info, [&](Engine& e) {
        const DateTime t = e.model().elementToDate(e.setOf(set).set, element);
        // All six pointers are checked before any is written, so one null leaves every output as
        // it was.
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
        const int s = e.setOf(set).set;
        int& out = need(element, L"element");
        // The six fields go to dateToElement as given; it decides what lies outside the calendar.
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
        const Model& m = e.model();
        const int p = procedureNamed(m, wanted);
        const std::vector<int>& types = m.procedures[static_cast<std::size_t>(p)].argumentTypes;
        int& handle = need(procedure, L"procedure");
        int& count = need(argumentCount, L"argumentCount");
        // The caller's buffer has no stated size: never more than 32 words, the count says the rest.
        const std::size_t written = std::min<std::size_t>(types.size(), kMaxArgumentWords);
        // argumentTypes is required only when the procedure declares arguments. For example, 40
        // declared types copy 32 words and report count 40.
        if (written > 0) std::copy_n(types.begin(), written, &need(argumentTypes, L"argumentTypes"));
        count = static_cast<int>(types.size());
        // The handle is issued last, so a failed check above leaves no live procedure handle
        // behind.
        handle = info.handle = e.issue(HandleKind::Procedure, p, 0);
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
            // Both buffers are required only when the procedure declares arguments.
            need(arguments, L"arguments");
            need(argumentTypes, L"argumentTypes");
        }
        // Logs the length of the first string argument; the low four bits of a declared type word
        // hold its storage.
        for (std::size_t i = 0; i < p.argumentTypes.size(); ++i)
            if ((p.argumentTypes[i] & 0xF) == Storage::String) {
                info.textLength = arguments[i].stringValue.length;
                break;
            }
        int& out = need(result, L"result");
        // The procedure's declared types, not the caller's argumentTypes buffer, drive
        // runProcedure.
        out = runProcedure(m, p, arguments);
        return 1;
    });
}

// ---------------------------------------------------------------- errors and project

// No capacity arrives: at most 4095 characters and a terminator are written.
STANDIN_EXPORT int VelmoAPILastErrorW(int* code, wchar_t* message) {
    CallInfo info;
    return call(Fn::VelmoAPILastErrorW, info, [&](Engine& e) {
        // code and message are each optional. The logged length is the number of characters
        // copied, not the stored length.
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
        // Only the model path is taken from the command line. openProject installs that file and
        // issues the project handle.
        const std::string path = modelPathOfCommand(textArgument(commandLine, L"commandLine"));
        int& out = need(project, L"project");
        out = info.handle = e.openProject(path);
        return 1;
    });
}

STANDIN_EXPORT int VelmoProjectClose(int project, int mode) {
    CallInfo info{.handle = project, .flags = mode};
    return call(Fn::VelmoProjectClose, info, [&](Engine& e) {
        // Closing unloads the model, so every handle issued on it becomes stale.
        e.closeProject(project);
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
        // rootNode maps the position to a node index, and nodeHandle turns a negative index into
        // 0.
        out = info.handle = e.nodeHandle(rootNode(m, position));  // the walk's access codes open no node
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeOpenNodeW(const wchar_t* name, int scope, int* node) {
    CallInfo info{.flags = scope, .text = name};
    return call(Fn::VelmoMeOpenNodeW, info, [&](Engine& e) {
        const std::wstring_view wanted = textArgument(name, L"name");
        const int n = nodeNamed(e.model(), wanted);
        // The node handle lies in this install's block, so it turns stale at the next install or
        // reset.
        need(node, L"node") = info.handle = e.nodeHandle(n);
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeNameW(int node, StringRecord* name) {
    CallInfo info{.handle = node, .textLength = name ? name->length : -1};
    return call(Fn::VelmoMeNameW, info, [&](Engine& e) {
        const Node& n = e.node(node);
        writeText(need(name, L"name"), n.name);
        return 1;
    });
}

// Names are unique model-wide, so a node's name relative to any node is its bare name.
STANDIN_EXPORT int VelmoMeRelativeNameW(int node, int relativeTo, StringRecord* name) {
    CallInfo info{.handle = node, .flags = relativeTo, .textLength = name ? name->length : -1};
    return call(Fn::VelmoMeRelativeNameW, info, [&](Engine& e) {
        const Node& n = e.node(node);
        // relativeTo is checked only for naming a live node, and 0 skips that check.
        if (relativeTo != 0) e.nodeIndex(relativeTo);
        writeText(need(name, L"name"), n.name);
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeType(int node, int* type) {
    CallInfo info{.handle = node};
    return call(Fn::VelmoMeType, info, [&](Engine& e) {
        const int t = nodeType(e.model(), e.nodeIndex(node));
        need(type, L"type") = t;
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeTypeNameW(int type, StringRecord* name) {
    CallInfo info{.count = type, .textLength = name ? name->length : -1};
    // Needs no model: the type's name depends on the number alone.
    return call(Fn::VelmoMeTypeNameW, info, [&](Engine&) {
        const wchar_t* text = nodeTypeName(type);
        writeText(need(name, L"name"), text);
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeGetAttributeW(int node, int attribute, StringRecord* text) {
    CallInfo info{.handle = node, .count = attribute, .textLength = text ? text->length : -1};
    return call(Fn::VelmoMeGetAttributeW, info, [&](Engine& e) {
        const std::wstring_view value = nodeAttribute(e.model(), e.nodeIndex(node), attribute);
        writeText(need(text, L"text"), value);
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeSetAttributeW(int node, int attribute, const wchar_t* text) {
    CallInfo info{.handle = node, .count = attribute, .text = text};
    return call(Fn::VelmoMeSetAttributeW, info, [&](Engine& e) {
        const int n = e.nodeIndex(node);
        std::wstring value(textArgument(text, L"text"));
        // The logged length is that of the new value.
        info.textLength = static_cast<int>(value.size());
        setNodeAttribute(e.model(), n, attribute, std::move(value));
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeAttributes(int node, int* attributes, int capacity, int* count) {
    CallInfo info{.handle = node, .count = capacity};
    return call(Fn::VelmoMeAttributes, info, [&](Engine& e) {
        const Node& n = e.node(node);
        if (capacity < 0) fail(Code::InvalidArgument, L"negative attribute capacity " + std::to_wstring(capacity));
        int& total = need(count, L"count");
        if (capacity > 0 && !n.attributes.empty()) need(attributes, L"attributes");
        int i = 0;
        // Writes numbers only up to capacity but counts every attribute, so capacity 0 with null
        // attributes asks for the total alone. For example, 5 attributes with capacity 3 write 3
        // and report 5.
        for (const auto& [number, value] : n.attributes)
            if (i < capacity) attributes[i++] = number;
        total = static_cast<int>(n.attributes.size());
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeAttributeNameW(int attribute, StringRecord* name) {
    CallInfo info{.count = attribute, .textLength = name ? name->length : -1};
    // Needs no model: the attribute's name depends on its number alone.
    return call(Fn::VelmoMeAttributeNameW, info, [&](Engine&) {
        const std::wstring text = attributeName(attribute);
        writeText(need(name, L"name"), text);
        return 1;
    });
}

// Status 1 with 0 when there is no child or no next sibling.
STANDIN_EXPORT int VelmoMeFirst(int node, int* firstChild) {
    CallInfo info{.handle = node};
    return call(Fn::VelmoMeFirst, info, [&](Engine& e) {
        const Node& n = e.node(node);
        // The child handle comes from this install's block, so it turns stale at the next install
        // or reset.
        need(firstChild, L"firstChild") = e.nodeHandle(n.firstChild);
        return 1;
    });
}

STANDIN_EXPORT int VelmoMeNext(int node, int* nextSibling) {
    CallInfo info{.handle = node};
    return call(Fn::VelmoMeNext, info, [&](Engine& e) {
        const Node& n = e.node(node);
        // A negative sibling index becomes 0 through nodeHandle, and the status stays 1.
        need(nextSibling, L"nextSibling") = e.nodeHandle(n.nextSibling);
        return 1;
    });
}
