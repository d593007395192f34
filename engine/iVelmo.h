/*
 * Declares the abstract engine interface iVelmoT over the client's character type, with the string
 * and value records that carry text and values through it. Each operation is a pure virtual, so a
 * concrete class for one engine kind and text form supplies them all, and the factory hands out
 * iVelmoT<wchar_t> or iVelmoT<char> pointers. A string record's length is a capacity going in and
 * the needed length coming out; the converting classes' guards move those records between client
 * and engine characters. Interface classes also derive from iFactoryManage, through which the
 * factory releases its cached interfaces and tells which loaded engine two of them drive.
 */
#pragma once
// The engine interface contract: one pure virtual operation per engine function, in the engine's
// slot order. The order is the binary layout every implementation shares, so it never changes;
// operations.def lists the same operations for the generated forwarding bodies, and `override`
// there keeps both in step.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "EngineNumbers.h"

// The engine's listener type; only pointers to it cross the interface. Declared at global scope
// because the engine exports its two listener functions under C++ names mangled with it.
struct VelmoDataChangeListener;

namespace velmoifc_2_21 {

// Every wchar_t member below depends on this, from VelmoStringRecord to the slot 109 and 111
// overloads; with a 2-byte wchar_t the build stops here instead of handing the engine mis-sized
// text.
static_assert(sizeof(wchar_t) == 4, "engine wide text is UTF-32: wchar_t must be 4 bytes");

// Text record: `length` is the capacity (terminator included) going in and the length the whole
// text needs (terminator included) coming out.
template <class CharT>
struct VelmoStringRecordT {
    // Counted in characters, not bytes: a caller with room for 10 passes 10, and an engine holding
    // "hello" reports 6. Being an int, a needed length past INT_MAX cannot be expressed, which is
    // why the converting guards saturate at INT_MAX.
    int length;
    // May be null: StringResultGuard then prepares no buffer and copies nothing back, yet with a
    // length of 0 or less the caller still learns the length the engine needs.
    CharT* text;
};

// One engine value; which member is meant follows from the identifier's storage kind.
template <class CharT>
union VelmoValueRecordT {
    // Only one member is meaningful at a time; reading another than the storage kind names yields
    // its bytes reinterpreted.
    double doubleValue;                   // storage 1
    int intValue;                         // storage 2 (integer) and 3 (element number)
    // The largest member: it sets the union's size, and the other two overlay its length field.
    VelmoStringRecordT<CharT> stringValue;  // storage 4
};

using VelmoStringRecord = VelmoStringRecordT<wchar_t>;
using VelmoValueRecord = VelmoValueRecordT<wchar_t>;
using VelmoStringRecordA = VelmoStringRecordT<char>;
using VelmoValueRecordA = VelmoValueRecordT<char>;

// The engine's binary layout on a 64-bit build: a 4-byte length, 4 bytes of padding, then an
// 8-byte pointer at offset 8. The same holds for both character types, so a build where pointers
// or ints differ in size stops here.
static_assert(sizeof(VelmoStringRecord) == 16 && offsetof(VelmoStringRecord, text) == 8);
static_assert(sizeof(VelmoStringRecordA) == 16 && offsetof(VelmoStringRecordA, text) == 8);
// 16 bytes is stringValue's size; doubleValue and intValue fit within it.
static_assert(sizeof(VelmoValueRecord) == 16 && sizeof(VelmoValueRecordA) == 16);

// Storage kinds: EngineNumbers.h.

// Thrown by an operation whose engine function cannot be resolved.
class MethodNotSupportedException : public std::runtime_error {
public:
    // The message is the looked-up name plus " not found.", so "VelmoMeCompile" gives
    // "VelmoMeCompile not found.".
    explicit MethodNotSupportedException(const std::string& lookedUpName)
        : std::runtime_error(lookedUpName + " not found.") {}
};

// Second base of every interface class: lets the factory release the interfaces it caches.
class iFactoryManage {
public:
    // Virtual so that Destroy's delete this runs the most-derived class's destructor and frees the
    // whole object.
    virtual ~iFactoryManage() = default;
    // Deletes the whole object through the virtual destructor; only for objects made with plain new.
    virtual void Destroy() { delete this; }
    // The address this interface reaches for one engine function (the last-error function): two
    // interfaces with the same address drive the same loaded engine. Null when it cannot be told.
    virtual const void* engineFunctionAddress() { return nullptr; }
};

// Instantiated as iVelmoT<wchar_t> for the wide family and iVelmoT<char> for the narrow ones.
// Inserting, removing or reordering a declaration shifts every later slot number in the comments
// below and the layout implementations rely on.
template <class CharT>
class iVelmoT {
public:
    using StringRecord = VelmoStringRecordT<CharT>;
    using ValueRecord = VelmoValueRecordT<CharT>;

    // The two destructor entries of the virtual table, which is why the first operation below is
    // slot 2.
    virtual ~iVelmoT() = default;  // slots 0 and 1

    // 2-21: identifier attributes
    virtual int VelmoAttributeName(int handle, StringRecord* name) = 0;
    virtual int VelmoAttributeType(int handle, int* type) = 0;
    virtual int VelmoAttributeStorage(int handle, int* storage) = 0;
    virtual int VelmoAttributeDefault(int handle, ValueRecord* value) = 0;
    // Slot 6, the string-record form; the value-record overload above is slot 5.
    virtual int VelmoAttributeDefault(int handle, StringRecord* value) = 0;
    virtual int VelmoAttributeDimension(int handle, int* fullDimension, int* slicedDimension) = 0;
    virtual int VelmoAttributeRootDomain(int handle, int* domain) = 0;
    virtual int VelmoAttributeDeclarationDomain(int handle, int* domain) = 0;
    virtual int VelmoAttributeCallDomain(int handle, int* domain) = 0;
    // Untyped pointers such as this are handed to the engine unchanged by converting classes,
    // since EngineSideOf maps only client text, string records and value records.
    virtual int VelmoAttributeRestriction(int handle, void* restriction) = 0;
    virtual int VelmoAttributeSlicing(int handle, int* slicing) = 0;
    virtual int VelmoAttributePermutation(int handle, void* permutation) = 0;
    virtual int VelmoAttributeFlagsSet(int handle, int flags) = 0;
    virtual int VelmoAttributeFlagsGet(int handle, int* flags) = 0;
    virtual int VelmoAttributeElementRange(int handle, int* rangeSet) = 0;
    virtual int VelmoAttributeCompoundDimension(int handle, void* dimension) = 0;
    virtual int VelmoAttributeCompoundDomain(int handle, void* domain) = 0;
    // In a converting class each text is converted by TextArgument; a null text stays null and one
    // that fails mid-way reaches the engine cut before the failing character.
    virtual int VelmoAttributeSetUnit(int handle, const CharT* unit, const CharT* convention) = 0;
    virtual int VelmoAttributeGetUnit(int handle, StringRecord* unit) = 0;
    virtual int VelmoAttributeSubsetOf(int handle, void* superset) = 0;

    // 22-46: identifier handles and values
    virtual int VelmoIdentifierHandleCreate(const CharT* name, int* domain, int* slicing, int flags, int* handle) = 0;
    virtual int VelmoIdentifierHandleCreatePermuted(const CharT* name, void* domain, void* slicing, void* permutation,
                                                    int flags, void* handle) = 0;
    virtual int VelmoIdentifierHandleDelete(int handle) = 0;
    virtual int VelmoIdentifierEmpty(int handle) = 0;
    virtual int VelmoIdentifierCleanup(int handle) = 0;
    virtual int VelmoIdentifierUpdate(int handle) = 0;
    virtual int VelmoIdentifierDataVersion(int handle, int* dataVersion) = 0;
    virtual int VelmoIdentifierSetUnit(int handle, const CharT* unit, const CharT* convention) = 0;
    virtual int VelmoIdentifierGetUnit(int handle, StringRecord* unit) = 0;
    virtual int VelmoValueCard(int handle, int* card) = 0;
    virtual int VelmoValueResetHandle(int handle) = 0;
    virtual int VelmoValueSearch(int handle, int* tuple, ValueRecord* value) = 0;
    virtual int VelmoValueNext(int handle, int* tuple, ValueRecord* value) = 0;
    // Slot 35; count is requested going in and delivered coming out.
    virtual int VelmoValueNextMulti(int handle, int* count, int* tuples, ValueRecord* values) = 0;
    virtual int VelmoValueRetrieve(int handle, int* tuple, ValueRecord* value) = 0;
    virtual int VelmoValueAssign(int handle, int* tuple, ValueRecord* value) = 0;
    virtual int VelmoValueAssignMulti(int handle, int count, int* tuples, ValueRecord* values) = 0;
    virtual int VelmoValueSearch(int handle, int* tuple, StringRecord* value) = 0;
    virtual int VelmoValueNext(int handle, int* tuple, StringRecord* value) = 0;
    // Slot 41; in a converting class StringArrayResultGuard clamps a delivered count outside 0 up
    // to the requested count, in the caller's count too, and throws std::length_error for a
    // negative count before the engine is called.
    virtual int VelmoValueNextMulti(int handle, int* count, int* tuples, StringRecord* values) = 0;
    virtual int VelmoValueRetrieve(int handle, int* tuple, StringRecord* value) = 0;
    // Slot 42; in a converting class StringRecordArgument reads only the caller's text, so a null
    // or empty text reaches the engine as length 0 with no text.
    virtual int VelmoValueAssign(int handle, int* tuple, StringRecord* value) = 0;
    // Slot 43; a negative count throws std::length_error in a converting class, and a zero count
    // or null array reaches the engine as null.
    virtual int VelmoValueAssignMulti(int handle, int count, int* tuples, StringRecord* values) = 0;
    // Slot 45; with its inverse below, the last slot of the 22-46 group.
    virtual int VelmoValueDoubleToMapval(double value, int* mapval) = 0;
    virtual int VelmoValueMapvalToDouble(int mapval, double* value) = 0;

    // 47-67: sets and elements
    virtual int VelmoSetElementNumber(int set, const CharT* name, int mode, int* element, int* secondResult) = 0;
    virtual int VelmoSetAddElement(int set, const CharT* name, int* element) = 0;
    virtual int VelmoSetAddElementMulti(int set, int count, int* elements) = 0;
    virtual int VelmoSetAddElementRecursive(int set, const CharT* name, int* element) = 0;
    virtual int VelmoSetAddElementRecursiveMulti(int set, int count, int* elements) = 0;
    virtual int VelmoSetDeleteElement(int set, int element) = 0;
    virtual int VelmoSetDeleteElementMulti(int set, int count, int* elements) = 0;
    virtual int VelmoSetRenameElement(int set, int element, const CharT* newName) = 0;
    virtual int VelmoSetElementToOrdinal(int set, int element, int* ordinal) = 0;
    virtual int VelmoSetElementToName(int set, int element, StringRecord* name) = 0;
    virtual int VelmoSetOrdinalToElement(int set, int ordinal, int* element) = 0;
    virtual int VelmoSetOrdinalToName(int set, int ordinal, StringRecord* name) = 0;
    virtual int VelmoSetNameToElement(int set, const CharT* name, int* element) = 0;
    virtual int VelmoSetNameToOrdinal(int set, const CharT* name, int* ordinal) = 0;
    virtual int VelmoSetCompoundToTuple(int set, int element, int* tuple) = 0;
    virtual int VelmoSetTupleToCompound(int set, int* tuple, int* element) = 0;
    virtual int VelmoSetAddTupleToCompound(int set, int* tuple, int* element) = 0;
    virtual int VelmoSetAddTupleToCompoundRecursive(int set, int* tuple, int* element) = 0;
    virtual int VelmoSetIsCalendar(int set) = 0;  // a value, not a status: nonzero for a calendar
    virtual int VelmoSetElementToDate(int set, int element, int* year, int* month, int* day, int* hour,
                                      int* minute, int* second) = 0;
    // Slot 67, the last of the sets group; the inverse of slot 66 above.
    virtual int VelmoSetDateToElement(int set, int year, int month, int day, int hour, int minute, int second,
                                      int* element) = 0;

    // 68-107: procedures, messages, project, control and errors
    virtual int VelmoProcedureHandleCreate(const CharT* name, int* procedure, int* argumentCount,
                                           int* argumentTypes) = 0;
    virtual int VelmoProcedureHandleDelete(int procedure) = 0;
    virtual int VelmoProcedureArgumentHandleCreate(int procedure, int argument, void* handle) = 0;
    // `count` is checked here and not passed to the engine.
    virtual int VelmoProcedureRun(int procedure, int count, int* argumentTypes, ValueRecord* arguments,
                                  int* result) = 0;
    // `count` is not passed to the engine.
    virtual int VelmoProcedureAsyncRunCreate(int procedure, int count, int* argumentTypes, ValueRecord* arguments,
                                             void* request) = 0;
    // Slot 73; the two procedure runs before it are slots 71 and 72, the ones where the policy's
    // TextArgumentCheck refuses string argument words.
    virtual int VelmoProcedureAsyncRunDelete(int request) = 0;
    virtual int VelmoProcedureAsyncRunStatus(int request, void* status, void* result) = 0;
    virtual int VelmoAPIPassMessage(int severity, const CharT* message) = 0;
    virtual int VelmoAPIStatus(void* status) = 0;
    // `messageLength` is the caller's buffer size (-1: the engine writes straight into it); not passed on.
    virtual int VelmoAPILastError(int* code, CharT* message, int messageLength) = 0;
    virtual int VelmoProjectOpen(const CharT* commandLine, int* project) = 0;
    virtual int VelmoServerProjectOpen(const CharT* commandLine, void* project) = 0;
    virtual int VelmoProjectClose(int project, int mode) = 0;
    virtual int VelmoProjectSwitch(const CharT* project, int mode) = 0;
    virtual int VelmoProjectWindow(void* window) = 0;
    virtual int VelmoProjectInterface(void* interface) = 0;
    virtual int VelmoControlGet(int timeout) = 0;
    virtual int VelmoControlRelease() = 0;
    // Slots 86 to 88 are operations of their own, each resolved under its own name, separate from
    // slots 84 and 85.
    virtual int velmoapi_get_control(int timeout) = 0;
    virtual int velmo_release_control() = 0;
    virtual int velmo_has_control() = 0;
    virtual int VelmoInterruptCallbackInstall(void* callback) = 0;
    virtual int VelmoInterruptPending() = 0;
    virtual int VelmoThreadAttach() = 0;
    virtual int VelmoThreadDetach() = 0;
    virtual int VelmoErrorStatus() = 0;
    virtual int VelmoErrorCount() = 0;
    // Slot 95; for this and the other text-returning error functions the policy's
    // nullErrorTextIsNull column decides whether an engine null comes back as null or as an empty
    // text.
    virtual const CharT* VelmoErrorMessage(int error) = 0;
    virtual int VelmoErrorSeverity(int error) = 0;
    virtual const CharT* VelmoErrorCode(int error) = 0;
    virtual const CharT* VelmoErrorCategory(int error) = 0;
    virtual int VelmoErrorNumberOfLocations(int error) = 0;
    virtual const CharT* VelmoErrorFilename(int error) = 0;
    virtual const CharT* VelmoErrorNode(int error, int location) = 0;
    virtual const CharT* VelmoErrorAttributeName(int error, int location) = 0;
    virtual int VelmoErrorLine(int error, int location) = 0;
    virtual int VelmoErrorColumn(int error) = 0;
    virtual int VelmoErrorDelete(int error) = 0;
    virtual int VelmoErrorClear() = 0;
    virtual int VelmoErrorRaise(int severity, const CharT* message, const CharT* code) = 0;

    // 108-118: engine form, text copies and extras
    virtual int UnderlyingVelmoIsUnicode() = 0;
    // Slot 109; a class whose policy says unicodeEngine serves this and slot 111 and refuses slots
    // 110 and 112, a non-unicode one the other way round, with slot 108 reporting which.
    virtual wchar_t* ConvertToVelmo(wchar_t* destination, std::size_t capacity, const CharT* source) = 0;
    // Slot 110; when the client and engine charsets differ the copy goes through the converter
    // opened for that direction.
    virtual char* ConvertToVelmo(char* destination, std::size_t capacity, const CharT* source) = 0;
    virtual CharT* ConvertFromVelmo(CharT* destination, std::size_t capacity, const wchar_t* source) = 0;
    virtual CharT* ConvertFromVelmo(CharT* destination, std::size_t capacity, const char* source) = 0;
    virtual int AddVirtualDataFileSystem(void* fileSystem, bool replace) = 0;
    virtual int RemoveVirtualDataFileSystem(void* fileSystem) = 0;
    virtual int NewCasesUse64Bit() = 0;
    virtual std::intptr_t VelmoGetSignalHub() = 0;
    // Slot 117; only a class whose policy names Companion::SignalHub has the companion, whose path
    // is derived from the engine's by signalHubLibraryPath.
    virtual std::intptr_t DLLGetSignalHub() = 0;  // from the companion library
    // Slot 118, the last of the 108-118 group.
    virtual int VelmoGetVersionNumber(void* major, void* minor, void* release, void* build) = 0;

    // 119-159: model tree, interruption, logging and listeners
    virtual int VelmoMeRootCount(int* count) = 0;
    // Slot 120; besides a root position, position may carry kModelWalkBegin or kModelWalkEnd from
    // ModelAccessCodes.h before and after a model walk.
    virtual int VelmoMeOpenRoot(int position, int* node) = 0;
    virtual int VelmoMeCreateRuntimeLibrary(const CharT* name, const CharT* prefix, void* node) = 0;
    virtual int VelmoMeOpenNode(const CharT* name, int scope, int* node) = 0;
    virtual int VelmoMeNodeExists(const CharT* name, int scope, void* node) = 0;
    virtual int VelmoMeCreateNode(const CharT* name, int type, int parent, int position, void* node) = 0;
    virtual int VelmoMeCloseNode(int node) = 0;
    virtual int VelmoMeDestroyNode(int node) = 0;
    virtual int VelmoMeName(int node, StringRecord* name) = 0;
    virtual int VelmoMeRelativeName(int node, int relativeTo, StringRecord* name) = 0;
    virtual int VelmoMeType(int node, int* type) = 0;
    // Slot 130; takes a short, as slot 132 below does.
    virtual int VelmoMeTypeFromVelmoType(short velmoType) = 0;
    virtual int VelmoMeTypeFromName(const char* name) = 0;  // narrow in every instance
    virtual int VelmoMeAttrFromVelmoAttr(short velmoAttribute) = 0;
    virtual int VelmoMeAttrFromName(const char* name) = 0;  // narrow in every instance
    virtual int VelmoMeTypeName(int type, StringRecord* name) = 0;
    // Slot 135; capacity bounds the types array and count receives how many there are.
    virtual int VelmoMeAllowedChildTypes(int node, void* types, int capacity, void* count) = 0;
    virtual int VelmoMeGetAttribute(int node, int attribute, StringRecord* text) = 0;
    virtual int VelmoMeSetAttribute(int node, int attribute, const CharT* text) = 0;
    // Slot 138; like slot 135, but with typed int arrays.
    virtual int VelmoMeAttributes(int node, int* attributes, int capacity, int* count) = 0;
    virtual int VelmoMeAttributeName(int attribute, StringRecord* name) = 0;
    virtual int VelmoMeNodeRename(int node, const CharT* newName) = 0;
    virtual int VelmoMeNodeMoves(int node, int parent, int position) = 0;
    virtual int VelmoMeNodeChangeType(int node, int type) = 0;
    virtual int VelmoMeNodeAllowedTypes(int node, void* types, int capacity, void* count) = 0;
    virtual int VelmoMeParent(int node, void* parent) = 0;
    virtual int VelmoMeFirst(int node, int* firstChild) = 0;
    virtual int VelmoMeNext(int node, int* nextSibling) = 0;
    virtual int VelmoMeImportNode(int node, const CharT* file, const CharT* password) = 0;
    virtual int VelmoMeExportNode(int node, const CharT* file, const CharT* password) = 0;
    virtual int VelmoMeCompile(int node) = 0;
    virtual int VelmoMeCompileIgnoreWarnings(int node, int ignore) = 0;
    virtual int VelmoMeIsRunnable(int node, void* runnable) = 0;
    virtual int VelmoMeIsReadOnly(int node, void* readOnly) = 0;
    virtual int VelmoMeSetAnnotation(int node, const CharT* name, const CharT* value) = 0;
    // Slot 154; the interruption and logging slots run from here to 157.
    virtual int VelmoExecutionInterrupt() = 0;
    virtual int VelmoAttributeSetCalendarConvention(int handle, const CharT* convention) = 0;
    virtual int VelmoLoggerInitWriteToConsole() = 0;
    // Slot 157, looked up under this name as it stands.
    virtual int VelmLoggerInitFromConfigfile(const CharT* configFile) = 0;
    // Slots 158 and 159; the listener pointer is not client text, so converting classes hand it on
    // unchanged.
    virtual int velmo_install_DataChangeListener(VelmoDataChangeListener* listener) = 0;
    virtual int velmo_uninstall_DataChangeListener(VelmoDataChangeListener* listener) = 0;
};

}  // namespace velmoifc_2_21
