#include "CharSetConverter.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace velmoifc_Common {

namespace {

iconv_t handleOf(void* descriptor) { return static_cast<iconv_t>(descriptor); }

// The step result of one iconv call, or the exception its errno stands for.
int stepResult(std::size_t converted, std::size_t inputLeft) {
    if (converted != static_cast<std::size_t>(-1)) return inputLeft ? CharSetConverter::kInputLeft : CharSetConverter::kDone;
    switch (const int error = errno) {
        case E2BIG: return CharSetConverter::kOutputFull;
        case EINVAL: throw CharSetConverter::MalformedCharacterException();
        case EILSEQ: throw CharSetConverter::UnmappableCharacterException();
        default: throw CharSetConverter::SystemException(error);
    }
}

enum class OnInputLeft { RuntimeError, Malformed };

// The one conversion loop behind every convert form: doubles the output on E2BIG, flushes the
// closing shift sequence, and cuts the output to what was written.
template <class Output>
void convertAll(CharSetConverter& converter, const void* input, std::size_t inputBytes, Output& output,
                std::size_t firstLength, OnInputLeft onInputLeft) {
    using Unit = typename Output::value_type;
    if (inputBytes == 0) {
        output.clear();
        return;
    }
    // Sized first: a converter that never opened throws from reset, and the output must then hold
    // zeros as after any other failure, not the text of an earlier call.
    output.assign(firstLength, Unit{});
    converter.reset();
    char* in = const_cast<char*>(static_cast<const char*>(input));  // iconv's signature; never written
    std::size_t inLeft = inputBytes;
    char* out = reinterpret_cast<char*>(output.data());
    std::size_t outLeft = output.size() * sizeof(Unit);

    const auto grow = [&] {
        const std::size_t size = output.size();
        const std::size_t room = outLeft / sizeof(Unit);
        output.resize(2 * size);
        out = reinterpret_cast<char*>(output.data() + (size - room));
        outLeft = (room + size) * sizeof(Unit);
    };
    while (inLeft > 0) {
        const int step = converter.convertChunk(&in, &inLeft, &out, &outLeft);
        if (step == CharSetConverter::kOutputFull) {
            grow();
        } else if (step == CharSetConverter::kInputLeft) {
            if (onInputLeft == OnInputLeft::Malformed) throw CharSetConverter::MalformedCharacterException();
            throw std::runtime_error("malformed character");
        } else if (step != CharSetConverter::kDone) {
            throw std::runtime_error("unexpected conversion result");
        }
    }
    for (int step; (step = converter.flush(&out, &outLeft)) != CharSetConverter::kDone;) {
        if (step != CharSetConverter::kOutputFull) throw std::runtime_error("unexpected conversion result");
        grow();
    }
    output.resize(output.size() - outLeft / sizeof(Unit));
}

// count × factor as a start size: a factor that is negative or not finite would make a size of
// nothing, and a start size of 0 would never grow.
template <class Output>
std::size_t startLength(std::size_t count, double factor, const Output& output) {
    if (!std::isfinite(factor) || factor < 0)
        throw std::invalid_argument("conversion size factor must be finite and not negative");
    const double length = static_cast<double>(count) * factor;
    if (length >= static_cast<double>(output.max_size()))
        throw std::length_error("conversion size factor gives an output longer than a string can hold");
    const auto truncated = static_cast<std::size_t>(length);
    return truncated > 0 ? truncated : 1;
}

}  // namespace

CharSetConverter::SystemException::SystemException(int errorNumber)
    : Exception(std::strerror(errorNumber)), number(errorNumber) {}

CharSetConverter::~CharSetConverter() { close(); }

bool CharSetConverter::open(const char* fromCharset, const char* toCharset) {
    close();
    if (!fromCharset || !toCharset) return false;
    const iconv_t opened = iconv_open(toCharset, fromCharset);
    if (opened == reinterpret_cast<iconv_t>(-1)) return false;
    descriptor = opened;
    return true;
}

bool CharSetConverter::open(const wchar_t* fromCharset, const wchar_t* toCharset) {
    const std::string from = toNarrowString(fromCharset);
    const std::string to = toNarrowString(toCharset);
    return open(from.c_str(), to.c_str());
}

void CharSetConverter::close() {
    if (!descriptor) return;
    const iconv_t old = handleOf(descriptor);
    descriptor = nullptr;
    iconv_close(old);
}

int CharSetConverter::convertChunk(char** input, std::size_t* inputLeft, char** output, std::size_t* outputLeft) {
    if (!descriptor) throw SystemException(EBADF);
    const std::size_t converted = iconv(handleOf(descriptor), input, inputLeft, output, outputLeft);
    return stepResult(converted, *inputLeft);
}

int CharSetConverter::flush(char** output, std::size_t* outputLeft) {
    if (!descriptor) throw SystemException(EBADF);
    return stepResult(iconv(handleOf(descriptor), nullptr, nullptr, output, outputLeft), 0);
}

int CharSetConverter::reset() {
    if (!descriptor) throw SystemException(EBADF);
    return stepResult(iconv(handleOf(descriptor), nullptr, nullptr, nullptr, nullptr), 0);
}

void CharSetConverter::convert(const wchar_t* input, std::size_t count, std::string& output) {
    convertAll(*this, input, count * sizeof(wchar_t), output, count, OnInputLeft::RuntimeError);
}

void CharSetConverter::convert(const char* input, std::size_t count, std::wstring& output) {
    convertAll(*this, input, count, output, count, OnInputLeft::RuntimeError);
}

void CharSetConverter::convert(const char* input, std::size_t count, std::string& output) {
    convertAll(*this, input, count, output, count, OnInputLeft::RuntimeError);
}

void CharSetConverter::convertWithFactor(std::string_view input, std::string& output, double factor) {
    const std::size_t first = startLength(input.size(), factor, output);
    convertAll(*this, input.data(), input.size(), output, first, OnInputLeft::Malformed);
    if (!input.empty()) reset();
}

void CharSetConverter::convertWithFactor(std::wstring_view input, std::string& output, double factor) {
    const std::size_t first = startLength(input.size(), factor, output);
    convertAll(*this, input.data(), input.size() * sizeof(wchar_t), output, first, OnInputLeft::Malformed);
}

void CharSetConverter::convertWithFactor(std::string_view input, std::wstring& output) {
    convertAll(*this, input.data(), input.size(), output, input.size(), OnInputLeft::Malformed);
}

bool parseCodeset(const char* localeName, std::string& charset) {
    const char* dot = std::strchr(localeName, '.');
    if (!dot || !dot[1]) return false;
    std::string found(dot + 1);
    // A modifier follows an at sign; an at sign that ends the name is part of the charset.
    const std::size_t at = found.find('@');
    if (at != std::string::npos && at + 1 < found.size()) found.resize(at);
    charset = std::move(found);
    return true;
}

bool fallbackCharset(std::string& charset) {
    const char* lang = std::getenv("LANG");
    if (lang && parseCodeset(lang, charset)) return true;
    charset = nl_langinfo(CODESET);
    return true;
}

bool localeCharset(std::string& charset) {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    if (name && parseCodeset(name, charset)) return true;
    return fallbackCharset(charset);
}

std::string toNarrowString(const wchar_t* text) {
    if (!text) throw CharSetConverter::SystemException(EINVAL);
    // Measured first: a character of more than one byte, or none at all, is refused before a cut
    // text could pass for the whole name.
    errno = 0;
    const std::size_t bytes = std::wcstombs(nullptr, text, 0);
    if (bytes == static_cast<std::size_t>(-1)) throw CharSetConverter::SystemException(errno ? errno : EILSEQ);
    const std::size_t length = std::wcslen(text);
    if (bytes != length) throw CharSetConverter::SystemException(EILSEQ);
    std::string narrow(length, '\0');
    std::wcstombs(narrow.data(), text, length);
    return narrow;
}

}  // namespace velmoifc_Common
