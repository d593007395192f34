#include "EngineText.h"

#include <algorithm>
#include <vector>

namespace velmopy {

EngineError readLastError(EngineInterface& engine, int capacity) {
    // Cleared once and then, after each read, as far as the text went: every read ends with this
    // call, and clearing the whole buffer each time cost more than the rest of a short read.
    thread_local std::vector<wchar_t> message;
    const auto size = static_cast<std::size_t>(std::max(capacity, 1));
    if (message.size() < size) message.assign(size, L'\0');
    EngineError error;
    error.status = engine.VelmoAPILastError(&error.code, message.data(), capacity);
    const std::wstring_view text(message.data(), static_cast<std::size_t>(std::max(capacity, 0)));
    error.text = text.substr(0, text.find(L'\0'));
    std::fill_n(message.begin(), std::min(error.text.size() + 1, size), L'\0');
    return error;
}

std::wstring_view recordText(const std::wstring& buffer, int reportedLength) {
    std::size_t n = buffer.size();
    if (reportedLength > 0) n = std::min(n, static_cast<std::size_t>(reportedLength - 1));
    const std::wstring_view text(buffer.data(), n);
    return text.substr(0, text.find(L'\0'));
}

}  // namespace velmopy
