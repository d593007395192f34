#include "Refusal.h"

#include <algorithm>
#include <cstdio>

#include "Utf8Codec.h"

namespace velmopy {

std::string dateText(const std::tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return text;
}

namespace {

// Appends the first `limit` characters of `text` as shownUtf8 shows them; returns how many
// characters the whole text holds. A character is a code point or one byte of an ill-formed
// sequence, so that no cut falls inside a code point or an escape.
std::size_t appendShown(std::string& out, std::string_view text, std::size_t limit) {
    std::size_t characters = 0;
    arrow4cxx::utf8::walk(
        text,
        [&](char32_t c) {
            if (characters++ >= limit) return true;
            // A NUL would end the message where it crosses to Python as a C string.
            if (c == 0)
                out += "\\0";
            else
                appendUtf8(out, c);
            return true;
        },
        [&](const unsigned char* bytes, int length) {
            for (int k = 0; k < length; ++k) {
                if (characters++ >= limit) continue;
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", bytes[k]);
                out += escaped;
            }
            return true;
        });
    return characters;
}

// `text` between `quote`s, cut as quoted() says. `wholeCharacters` counts the whole text when
// `text` is only its head (nothing when `text` is all of it).
std::string shownCut(std::string_view text, std::string_view quote, std::size_t wholeCharacters = 0) {
    std::string out(quote);
    const std::size_t characters = appendShown(out, text, kShownCharacters);
    out += quote;
    out += cutNote(std::max(characters, wholeCharacters));
    return out;
}

// Only the head of a wide text is converted: a text of millions of characters is not copied to
// be cut. lossyUtf8 keeps a NUL, which the narrow showing turns into \0.
std::string shownCut(std::wstring_view text, std::string_view quote) {
    return shownCut(lossyUtf8(text.substr(0, kShownCharacters)), quote, text.size());
}

}  // namespace

std::string shownUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendShown(out, text, text.size());
    return out;
}

std::string cutNote(std::size_t characters) {
    return characters > kShownCharacters ? "\u2026 (" + std::to_string(characters) + " characters)" : std::string();
}

std::string quoted(std::string_view utf8Name) { return shownCut(utf8Name, "'"); }
std::string quoted(std::wstring_view name) { return shownCut(name, "'"); }
std::string shownBriefly(std::string_view utf8Name) { return shownCut(utf8Name, ""); }
std::string shownBriefly(std::wstring_view name) { return shownCut(name, ""); }

namespace {

[[noreturn]] void throwLike(const VelmoException& failure, std::string text) {
    if (dynamic_cast<const VelmoPyException*>(&failure)) throw VelmoPyException(failure.code(), std::move(text));
    throw VelmoException(failure.code(), std::move(text));
}

}  // namespace

void rethrowWithContext(const VelmoException& failure, std::string_view prefix, std::string_view suffix) {
    throwLike(failure, message(prefix, failure.what(), suffix));
}

void renameReaderRefusal(const VelmoException& failure, std::string_view operation, std::wstring_view name) {
    const std::string part = message("[", kReaderPart, "] ");
    const std::string_view text = failure.what();
    if (!text.starts_with(part)) return;
    throwLike(failure, message("[", operation, "] identifier ", quoted(name), ": ", text.substr(part.size())));
}

}  // namespace velmopy
