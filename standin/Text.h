#pragma once
// UTF-8 <-> UTF-32 for file names, model files and the control API, which speak UTF-8. Written
// apart from the binding's codec on purpose: the stand-in is the other side of the engine contract
// and checks the binding only while it shares none of its code.

#include <string>
#include <string_view>

namespace standin {

// Malformed sequences become U+FFFD; nothing throws.
std::wstring widen(std::string_view utf8);
// Code points outside Unicode and surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

}  // namespace standin
