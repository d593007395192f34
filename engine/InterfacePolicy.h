#pragma once
// What an interface class tells the frame (ForwardingInterface.h) about itself. A policy is a
// struct with these members:
//
//   using Char = ...;              client character type (wchar_t or char)
//   using EngineChar = ...;        the character type the engine functions take
//   nameForm                       names looked up: Plain, Wide ("W") or Narrow ("A") suffix
//   convertsText                   TEXT rows convert between Char and EngineChar; false hands
//                                  text pointers and records to the engine unchanged
//   unicodeEngine                  slot 108's answer; true serves slots 109/111 and refuses 110/112,
//                                  false the other way round
//   converters                     the charsets of the two converters, or std::nullopt for none;
//                                  the slot 109-112 copies go through them when they exist
//   nullErrorTextIsNull (optional) true: an error-text function that returns null gives null and
//                                  leaves the class's result string as it was; otherwise (the
//                                  default) it gives an empty text
//
// Whether a companion library is loaded is the constructor's choice (ForwardingInterface takes
// the function that derives its path, or null).

#include <optional>
#include <string>

#include "CharSetConverter.h"
#include "iVelmo.h"

namespace velmoifc_2_21 {

// A converter's charset: a fixed name, or (null) the locale's, asked for when the object is made.
struct Charset {
    const char* name;
};
inline constexpr Charset kLocaleCharset{nullptr};
inline constexpr Charset kUtf32Charset{"UTF32LE"};  // wchar_t holds UTF-32, little-endian here
inline constexpr Charset kUtf8Charset{"UTF8"};

// Client-to-engine converts from `client` to `engine`; engine-to-client the other way.
struct Converters {
    Charset client;
    Charset engine;
};

template <class Policy>
constexpr bool nullErrorTextIsNull() {
    if constexpr (requires { Policy::nullErrorTextIsNull; }) return Policy::nullErrorTextIsNull;
    else return false;
}

inline std::string charsetName(Charset charset) {
    if (charset.name) return charset.name;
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
