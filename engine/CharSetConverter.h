#pragma once
// Conversion between two named character sets through one iconv descriptor, and the charset name
// of the current locale. The converting interface classes own two converters each, one per
// direction, and convert every text that crosses between the client's form and the engine's.

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmoifc_Common {

class CharSetConverter {
public:
    class Exception : public std::runtime_error {
    public:
        explicit Exception(const std::string& message) : std::runtime_error(message) {}
    };
    // A character without a form in the target charset, or a byte sequence invalid in the source.
    class UnmappableCharacterException : public Exception {
    public:
        UnmappableCharacterException() : Exception("character cannot be represented in the output charset") {}
    };
    // The input ends inside a multi-byte sequence.
    class MalformedCharacterException : public Exception {
    public:
        MalformedCharacterException() : Exception("input bytes are invalid according to the input charset") {}
    };
    class SystemException : public Exception {
    public:
        explicit SystemException(int errorNumber);
        virtual int errorNumber() const { return number; }

    private:
        int number;
    };

    // Results of the single steps.
    static constexpr int kDone = 0;
    static constexpr int kInputLeft = 1;
    static constexpr int kOutputFull = 2;

    CharSetConverter() = default;
    virtual ~CharSetConverter();
    CharSetConverter(const CharSetConverter&) = delete;
    CharSetConverter& operator=(const CharSetConverter&) = delete;

    // Closes an open descriptor first. False, and closed, when the platform knows no such pair.
    bool open(const char* fromCharset, const char* toCharset);
    bool open(const wchar_t* fromCharset, const wchar_t* toCharset);
    void close();
    bool isOpen() const { return descriptor != nullptr; }

    // One iconv step each. On a closed converter they throw SystemException (EBADF): an empty
    // descriptor never reaches iconv.
    int convertChunk(char** input, std::size_t* inputLeft, char** output, std::size_t* outputLeft);
    int flush(char** output, std::size_t* outputLeft);
    int reset();

    // Convert the whole input, growing the output until it fits; the output ends up holding exactly
    // what was written. The descriptor is reset first, so a text never starts in the shift state a
    // failed conversion left behind. An empty input empties the output without touching iconv.
    // On an exception the output holds what was converted before the failure, then zeros.
    void convert(const wchar_t* input, std::size_t count, std::string& output);
    void convert(const char* input, std::size_t count, std::wstring& output);
    void convert(const char* input, std::size_t count, std::string& output);

    // As convert, with a first output size of count × factor (at least 1). A factor that is
    // negative or not finite is refused with std::invalid_argument, a start size the string
    // cannot hold with std::length_error.
    void convertWithFactor(std::string_view input, std::string& output, double factor);
    void convertWithFactor(std::wstring_view input, std::string& output, double factor);
    void convertWithFactor(std::string_view input, std::wstring& output);

private:
    void* descriptor = nullptr;  // the iconv_t; null while closed
};

// The charset of the current locale: LC_CTYPE's codeset, else LANG's, else nl_langinfo(CODESET).
bool localeCharset(std::string& charset);
bool fallbackCharset(std::string& charset);
// The charset of a locale name "language_territory.charset[@modifier]". False when it has none.
bool parseCodeset(const char* localeName, std::string& charset);
// A wide text whose characters each take one byte in the current locale (charset names do);
// throws SystemException (EILSEQ) for any other text.
std::string toNarrowString(const wchar_t* text);

}  // namespace velmoifc_Common
