#pragma once
// Cache entries and looked-up names of the engine functions, expanded from operations.def.

#include <array>
#include <cstddef>

namespace velmoifc_2_21 {

// One function-cache entry per engine function, in slot order; the second form of an overload
// pair shares the entry of its first form.
enum class Entry : int {
#define VELMO_FWD(slot, name, text, result, params, args) name,
#define VELMO_FWD_SHARED(slot, name, text, result, params, args)
#define VELMO_SPECIAL VELMO_FWD
#define VELMO_COMPANION(slot, name, result, params, args) name,
#define VELMO_MANGLED(slot, name, symbol, result, params, args) name,
#include "operations.def"
#undef VELMO_FWD
#undef VELMO_FWD_SHARED
#undef VELMO_SPECIAL
#undef VELMO_COMPANION
#undef VELMO_MANGLED
    Count
};
inline constexpr std::size_t kEntryCount = static_cast<std::size_t>(Entry::Count);
static_assert(kEntryCount == 146, "the engine exports 146 functions");

// Which library an engine function comes from.
enum class Library { Engine, Companion };

// The symbol names of one engine function under each string form: a text function carries the
// suffix of the form (W wide, A narrow, none for the 3.13 generation); the others one plain name.
struct EntryNames {
    const char* plain;
    const char* wide;
    const char* narrow;
    Library library;
};

#define VELMO_NAMES_TEXT(name) {#name, #name "W", #name "A", Library::Engine},
#define VELMO_NAMES_PLAIN(name) {#name, #name, #name, Library::Engine},
inline constexpr std::array<EntryNames, kEntryCount> kEntryNames{{
#define VELMO_FWD(slot, name, text, result, params, args) VELMO_NAMES_##text(name)
#define VELMO_FWD_SHARED(slot, name, text, result, params, args)
#define VELMO_SPECIAL VELMO_FWD
#define VELMO_COMPANION(slot, name, result, params, args) {#name, #name, #name, Library::Companion},
#define VELMO_MANGLED(slot, name, symbol, result, params, args) {symbol, symbol, symbol, Library::Engine},
#include "operations.def"
#undef VELMO_FWD
#undef VELMO_FWD_SHARED
#undef VELMO_SPECIAL
#undef VELMO_COMPANION
#undef VELMO_MANGLED
}};
#undef VELMO_NAMES_TEXT
#undef VELMO_NAMES_PLAIN

// The string form whose names an interface class looks up.
enum class NameForm { Plain, Wide, Narrow };

constexpr const char* symbolName(Entry e, NameForm form) {
    const EntryNames& n = kEntryNames[static_cast<std::size_t>(e)];
    return form == NameForm::Wide ? n.wide : form == NameForm::Narrow ? n.narrow : n.plain;
}

}  // namespace velmoifc_2_21
