#pragma once
// The binding layer's two exceptions. VelmoException: a failure the engine reported (its code) or
// a failure of the layer that carries a code; VelmoPyException: a failure found by the binding
// layer itself (always code 100). Both remember the return addresses of their construction site,
// unsymbolised, for a debugger or a crash dump; nothing in the module reads them.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace velmopy {

class VelmoException : public std::exception {
public:
    VelmoException(int code, std::string message);
    VelmoException(int code, const std::wstring& message);  // UTF-32, converted to UTF-8

    const char* what() const noexcept override { return message_.c_str(); }
    int code() const noexcept { return code_; }

    // Raw return addresses of the construction site, innermost first.
    const void* const* frames() const noexcept { return frames_; }
    std::size_t frameCount() const noexcept { return frameCount_; }

private:
    void captureFrames() noexcept;

    int code_;
    std::string message_;
    static constexpr std::size_t kMaxFrames = 32;
    const void* frames_[kMaxFrames] = {};
    std::size_t frameCount_ = 0;
};

class VelmoPyException : public VelmoException {
public:
    VelmoPyException(int code, std::string message) : VelmoException(code, std::move(message)) {}
};

// A failure the engine reported, as handle_error throws it ("Error code: <code>, message: <text>"):
// its text names neither the operation nor the identifier, so the operations that call the engine
// raise it again naming both (namingEngineFailures). In Python it is a VelmoException like any other.
class EngineFailure : public VelmoException {
public:
    using VelmoException::VelmoException;
};

// The failures the binding layer finds itself all carry this code.
inline constexpr int kBindingErrorCode = 100;

// UTF-32 to UTF-8 that never fails: code points beyond U+10FFFF and surrogates are left out.
std::string lossyUtf8(std::wstring_view text);

}  // namespace velmopy
