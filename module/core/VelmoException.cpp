#include "VelmoException.h"

#include <boost/stacktrace/safe_dump_to.hpp>

#include "TextConversions.h"

namespace velmopy {

VelmoException::VelmoException(int code, std::string message) : code_(code), message_(std::move(message)) {
    captureFrames();
}

VelmoException::VelmoException(int code, const std::wstring& message) : code_(code), message_(lossyUtf8(message)) {
    captureFrames();
}

void VelmoException::captureFrames() noexcept {
#ifndef VELMOPY_BOOST_CAPTURES_AT_THROW
    // Addresses only: symbolising at throw time would cost far more than the throw itself.
    const std::size_t stored = boost::stacktrace::safe_dump_to(1, frames_, sizeof frames_);
    frameCount_ = stored > 0 ? stored - 1 : 0;  // the dump ends with a null frame
#endif
}

std::string lossyUtf8(std::wstring_view text) {
    std::string out;
    if (text.size() > 15) out.reserve(text.size());
    for (wchar_t c : text) appendUtf8(out, static_cast<char32_t>(c));
    return out;
}

}  // namespace velmopy
