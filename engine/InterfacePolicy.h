#pragma once
// What an interface class tells the frame (ForwardingInterface.h) about itself: a policy, made as
// InterfacePolicy<client character, engine character, PolicyColumns{...}>. The columns:
//
//   nameForm             names looked up: Plain, Wide ("W") or Narrow ("A") suffix
//   convertsText         TEXT rows convert between Char and EngineChar; false hands text pointers
//                        and records to the engine unchanged
//   unicodeEngine        slot 108's answer; true serves slots 109/111 and refuses 110/112, false
//                        the other way round
//   charsets             the client's charset and the engine's; when they differ a converter is
//                        opened each way, and the slot 109-112 copies go through them
//   nullErrorTextIsNull  true: an error-text function that returns null gives null and leaves the
//                        class's result string as it was; false (the default): an empty text
//   companion            the companion library loaded beside the engine (Companion); none by
//                        default
//   textArguments        which procedure argument words are refused as text (TextArgumentCheck)

#include <string>

#include "CharSetConverter.h"
#include "iVelmo.h"
#include "operations.h"

namespace velmoifc_2_21 {

// A converter's charset; the locale's is asked for when the object is made.
enum class Charset { Locale, Utf32, Utf8 };

// Client-to-engine converts from `client` to `engine`; engine-to-client the other way.
struct Converters {
    Charset client;
    Charset engine;
};

// What the frame refuses in procedure runs before any lookup, with the same message either way.
enum class TextArgumentCheck {
    // Synchronous runs refuse the plain string word; one with flag bits (0x14) is another word and
    // passes. Asynchronous runs take every word.
    PlainWord,
    // Both kinds of run refuse every word of string storage kind, flag bits or not: the engine of a
    // converting narrow class would read the argument's record in its own characters, which a
    // narrow client's record does not hold.
    StorageKind,
};

// Derives a companion library's path from the engine library's.
using CompanionPath = std::string (*)(const std::string& engineLibraryPath);

// The companion beside the engine: the path up to "libvelmo" in its file name, followed by
// "libSignalHub.so". Throws std::runtime_error "libvelmo not found" when the file name lacks it.
std::string signalHubLibraryPath(const std::string& engineLibraryPath);

// A name for the rule rather than the function itself: GCC 12 takes no function pointer inside a
// template argument of class type, as the columns are.
enum class Companion {
    None,
    SignalHub,  // its path from signalHubLibraryPath
};

constexpr CompanionPath companionPathOf(Companion companion) {
    return companion == Companion::SignalHub ? &signalHubLibraryPath : nullptr;
}

struct PolicyColumns {
    NameForm nameForm;
    bool convertsText = false;
    bool unicodeEngine;
    Converters charsets;
    bool nullErrorTextIsNull = false;
    Companion companion = Companion::None;
    TextArgumentCheck textArguments = TextArgumentCheck::PlainWord;
};

template <class ClientChar, class EngineCharT, PolicyColumns policyColumns>
struct InterfacePolicy {
    using Char = ClientChar;
    using EngineChar = EngineCharT;
    static constexpr PolicyColumns columns = policyColumns;
};

inline std::string charsetName(Charset charset) {
    switch (charset) {
        case Charset::Utf32: return "UTF32LE";  // wchar_t holds UTF-32, little-endian here
        case Charset::Utf8: return "UTF8";
        case Charset::Locale: break;
    }
    std::string locale;
    velmoifc_Common::localeCharset(locale);
    return locale;
}

// The type an engine function takes where a converting class's client passes T: client text,
// string records and value records become the engine's; everything else is handed on as it is.
template <class Client, class Engine, class T>
struct EngineSideOf {
    using type = T;
};
template <class Client, class Engine>
struct EngineSideOf<Client, Engine, const Client*> {
    using type = const Engine*;
};
template <class Client, class Engine>
struct EngineSideOf<Client, Engine, VelmoStringRecordT<Client>*> {
    using type = VelmoStringRecordT<Engine>*;
};
template <class Client, class Engine>
struct EngineSideOf<Client, Engine, VelmoValueRecordT<Client>*> {
    using type = VelmoValueRecordT<Engine>*;
};
template <class Client, class Engine, class R, class... A>
struct EngineSideOf<Client, Engine, R(A...)> {
    using type = typename EngineSideOf<Client, Engine, R>::type(typename EngineSideOf<Client, Engine, A>::type...);
};

}  // namespace velmoifc_2_21
