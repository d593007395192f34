#pragma once
// The engine's numbers, each named once: the binding (engine/ and module/) takes them from here.
// The stand-in engine writes its own on purpose, as the other side of the contract; it shares only
// the model-walk access codes.

#include <array>

namespace velmoifc_2_21::Storage {
// Storage kinds of identifier values, as far as the binding uses them.
inline constexpr int Double = 1;   // 64-bit float
inline constexpr int Integer = 2;  // 32-bit int
inline constexpr int Element = 3;  // set element number, held as an int
inline constexpr int String = 4;   // text
}  // namespace velmoifc_2_21::Storage

namespace velmo_engine_codes {

// ---- Access codes: handed to VelmoMeOpenRoot in place of a root position -----------------------
inline constexpr int kModelWalkBegin = 0x7ffff001;  // before the model walk
inline constexpr int kModelWalkEnd = 0x7ffff002;    // after the model walk

// ---- Model-editor node types (their meaning belongs to the engine) -----------------------------
inline constexpr std::array<int, 5> kDataNodeTypes = {1, 10, 11, 12, 20};  // get a data handle and attribute reads
inline constexpr int kDictReadNodeType = 11;        // single values are read through the dict path
inline constexpr int kAttributeGatedNodeType = 4;   // a data handle only when kDataHandleAttribute holds a text
inline constexpr int kProcedureNodeType = 100;      // a procedure: procedure handle, children not walked

// ---- Model-editor node attributes --------------------------------------------------------------
inline constexpr int kDataHandleAttribute = 60;  // gates the data handle of kAttributeGatedNodeType

// ---- Identifier types ---------------------------------------------------------------------------
inline constexpr int kRootSetType = 1;            // a set; its values are elements
inline constexpr int kSubsetType = 2;             // a set; the highest set type that may be a calendar
inline constexpr int kParameterType = 30;         // a numeric parameter
inline constexpr int kElementParameterType = 31;  // an element parameter: values are elements of its range set
inline constexpr int kStringParameterType = 32;   // a text parameter
inline constexpr int kVariableType = 40;          // a numeric variable
inline constexpr int kIndexType = 60;             // an index; its values are elements and it may be a calendar

// ---- Engine error codes ---------------------------------------------------------------------------
inline constexpr int kNoValueCode = 124;           // the tuple holds no value
inline constexpr int kNoFurtherValueCode = 145;    // no further value to read
inline constexpr int kNodeWithoutTypeCode = 202;   // the node has no readable type
inline constexpr int kUnknownElementCode = 406;    // the name or number is no element of the set

// ---- Handle flags -----------------------------------------------------------------------------------
inline constexpr int kHandleFlags = 0x48;        // every identifier handle the binding creates
inline constexpr int kExtraHandleFlag = 0x2000;  // added when the connection asks for the extra flag
inline constexpr int kDomainSetFlag = 4;         // set on set handles obtained by an index domain
inline constexpr int kReadOnlyFlag = 0x10;       // VelmoAttributeFlagsGet: the set takes no new elements

// ---- Procedure argument type words: storage kind in the low 4 bits, flags in bits 4 to 7 ------------
inline constexpr int kArgumentStorageMask = 0xF;   // the argument's storage kind
inline constexpr int kArgumentFlagsMask = 0xF0;    // the argument's flags
inline constexpr int kOptionalArgumentFlags = 0x80;  // flags of this value or more: the argument is optional

// ---- Fixed capacities -------------------------------------------------------------------------------
inline constexpr int kMaxDimension = 32;               // positions of a tuple, domain sets, procedure arguments
inline constexpr int kProcedureTypeBufferWords = 1024;  // type words the engine may write, told no capacity
// Texts, in wide characters with the terminator.
inline constexpr int kNameCapacity = 256;               // names: read again once when longer
inline constexpr int kDomainElementNameCapacity = 256;  // element names read by a domain: read again when longer
inline constexpr int kElementNameLength = 255;          // a new element name longer than this is refused
inline constexpr int kAttributeCapacity = 512;          // node attributes: read again once when longer
inline constexpr int kElementNameCapacity = 1024;       // set element names: read again once when longer
inline constexpr int kValueTextCapacity = 1024;         // single string values: read again once when longer
inline constexpr int kHeldNameCapacity = 1024;          // names received into a value holder
inline constexpr int kErrorMessageCapacity = 256;       // the last error's text in an exception
inline constexpr int kHandlerErrorCapacity = 1024;      // the last error's text kept by the reader and writer
// The longest text value handed to the engine, in characters: a string record counts it in an int,
// and the binding's own storage for it adds a terminator.
inline constexpr int kLongestEngineText = 2147483646;

}  // namespace velmo_engine_codes
