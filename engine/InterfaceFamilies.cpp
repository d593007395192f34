// The family entries of the factory and the one table that picks their classes. Built as its own
// target: it needs the classes of wide313/ and narrow/, which in turn build on this folder.

#include <string>

#include "InterfaceFactory.h"
#include "NarrowPolicies.h"
#include "Wide313Policies.h"
#include "iVelmoW_uni_314.h"

namespace velmoifc_2_21 {

// Each of the nine classes has a policy row of its own.
static_assert(distinctPolicyRows<iVelmoW_uni_314, iVelmoW_uni_313uni, iVelmoW_uni_313asc, iVelmoA_CCP_313asc,
                                 iVelmoA_CCP_313uni, iVelmoA_CCP_314, iVelmoA_UTF8_313asc, iVelmoA_UTF8_313uni,
                                 iVelmoA_UTF8_314>());

namespace {

template <class CharT>
using Maker = iVelmoT<CharT>* (*)(const char* enginePath);

// A class's maker seen through the family's contract.
template <class CharT, auto make>
iVelmoT<CharT>* makeAs(const char* enginePath) {
    return make(enginePath);
}

// One family's classes by engine kind.
template <class CharT>
struct FamilyRow {
    Maker<CharT> engine314;
    Maker<CharT> engine313asc;
    Maker<CharT> engine313uni;

    // Null for EngineNotFound.
    iVelmoT<CharT>* make(EngineLibraryKind kind, const char* enginePath) const {
        switch (kind) {
            case Engine314: return engine314(enginePath);
            case Engine313asc: return engine313asc(enginePath);
            case Engine313uni: return engine313uni(enginePath);
            case EngineNotFound: break;
        }
        return nullptr;
    }
};

// Family x engine kind.
constexpr struct {
    FamilyRow<wchar_t> wide;
    FamilyRow<char> utf8;
    FamilyRow<char> ccp;
} kMakers = {
    .wide = {makeAs<wchar_t, make_iVelmoW_uni_314>, makeAs<wchar_t, make_iVelmoW_uni_313asc>,
             makeAs<wchar_t, make_iVelmoW_uni_313uni>},
    .utf8 = {make_iVelmoA_UTF8_314, make_iVelmoA_UTF8_313asc, make_iVelmoA_UTF8_313uni},
    .ccp = {make_iVelmoA_CCP_314, make_iVelmoA_CCP_313asc, make_iVelmoA_CCP_313uni},
};

// The family entry's procedure on its own kept slot and row. A maker that throws leaves the slot
// empty, so a later call probes again.
template <class CharT>
iVelmoT<CharT>* kept(InterfaceFactory& factory, iVelmoT<CharT>*& slot, const FamilyRow<CharT>& row,
                     bool searchDefaultPathFirst, const char* folder) {
    if (slot) return slot;
    std::string libraryPath;
    const EngineLibraryKind kind = factory.probeEngineLibrary(searchDefaultPathFirst, folder, libraryPath);
    slot = row.make(kind, libraryPath.c_str());
    return slot;
}

}  // namespace

iVelmoT<wchar_t>* makeWideInterface(EngineLibraryKind kind, const char* enginePath) {
    return kMakers.wide.make(kind, enginePath);
}
iVelmoT<char>* makeUtf8Interface(EngineLibraryKind kind, const char* enginePath) {
    return kMakers.utf8.make(kind, enginePath);
}
iVelmoT<char>* makeCcpInterface(EngineLibraryKind kind, const char* enginePath) {
    return kMakers.ccp.make(kind, enginePath);
}

iVelmoT<wchar_t>* InterfaceFactory::wideInterface(bool searchDefaultPathFirst, const char* folder) {
    return kept(*this, wideKept, kMakers.wide, searchDefaultPathFirst, folder);
}
iVelmoT<char>* InterfaceFactory::utf8Interface(bool searchDefaultPathFirst, const char* folder) {
    return kept(*this, utf8Kept, kMakers.utf8, searchDefaultPathFirst, folder);
}
iVelmoT<char>* InterfaceFactory::ccpInterface(bool searchDefaultPathFirst, const char* folder) {
    return kept(*this, ccpKept, kMakers.ccp, searchDefaultPathFirst, folder);
}

iVelmoT<wchar_t>* createWideInterface(bool searchDefaultPathFirst, const char* folder) {
    return InterfaceFactory::instance().wideInterface(searchDefaultPathFirst, folder);
}
iVelmoT<char>* createUtf8Interface(bool searchDefaultPathFirst, const char* folder) {
    return InterfaceFactory::instance().utf8Interface(searchDefaultPathFirst, folder);
}
iVelmoT<char>* createCcpInterface(bool searchDefaultPathFirst, const char* folder) {
    return InterfaceFactory::instance().ccpInterface(searchDefaultPathFirst, folder);
}

}  // namespace velmoifc_2_21
