#pragma once
// The adapter's one exception. It carries a UTF-8 text and a wide (UTF-32) text; whichever the
// thrower did not give is made from the other on first request and kept.

#include <exception>
#include <memory>
#include <string>

namespace arrow4cxx {

class Exception : public std::exception {
public:
    explicit Exception(const char* message);
    explicit Exception(const wchar_t* message);
    Exception(const Exception& other);
    Exception& operator=(const Exception& other);
    ~Exception() override;

    const char* what() const noexcept override;
    virtual const wchar_t* wideWhat() const noexcept;

private:
    // One allocation for both texts, so that the exception object itself stays small.
    struct Texts {
        std::string message;
        std::wstring wideMessage;
    };
    std::unique_ptr<Texts> texts;
};

// UTF-8 <-> UTF-32. Malformed input, surrogates and code points beyond U+10FFFF become U+FFFD.
std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);

}  // namespace arrow4cxx
