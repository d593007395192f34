#pragma once
// Texts the engine hands out: its last error, and texts written into a caller's record. Every
// reader of engine text in the binding goes through here, so that the cut, the terminator and
// the second read for a longer text are decided in one place.

#include <string>
#include <string_view>

#include "CurrentInterface.h"

namespace velmopy {

// The engine's last error. `status` is the status of reading it (1: read); `text` runs up to the
// first terminator within the `capacity` characters asked for.
struct EngineError {
    int status = 0;
    int code = 0;
    std::wstring text;
};
EngineError readLastError(EngineInterface& engine, int capacity);
// A failed look-up means that there is none only by the engine's own word: its error, read, is
// `absentCode`. An error that could not be read says nothing, and is a failure.
inline bool saysAbsent(const EngineError& error, int absentCode) {
    return error.status == 1 && error.code == absentCode;
}
// What a message says in place of the engine's error when even that could not be read.
inline constexpr std::wstring_view kUnreadErrorText = L"the engine's error could not be read";

// The text a record received: the length the engine reported (terminator included; 0 or less when
// it reported none), never more than the buffer holds and never past a terminator, so that a cut
// text carries no filler.
std::wstring_view recordText(const std::wstring& buffer, int reportedLength);

// The status of the last engine read and the text; `text` views the caller's buffer and is empty
// when status is not 1.
struct EngineText {
    int status = 0;
    std::wstring_view text;
};

// `read(record)` fills a record on `buffer` (made `capacity` long when shorter) and returns the
// engine status. With readAgainWhenLonger, a text the engine reports as longer is read once more
// into a buffer of that length; otherwise it stays cut. The buffer is the caller's, so that many
// texts are read without an allocation each.
template <class Read>
EngineText readEngineText(std::wstring& buffer, int capacity, bool readAgainWhenLonger, Read read) {
    if (buffer.size() < static_cast<std::size_t>(capacity)) buffer.assign(static_cast<std::size_t>(capacity), L'\0');
    velmoifc_2_21::VelmoStringRecord record{static_cast<int>(buffer.size()), buffer.data()};
    int status = read(&record);
    if (status == 1 && readAgainWhenLonger && record.length > static_cast<int>(buffer.size())) {
        buffer.assign(static_cast<std::size_t>(record.length), L'\0');
        record = {static_cast<int>(buffer.size()), buffer.data()};
        status = read(&record);
    }
    if (status != 1) return {status, {}};
    return {status, recordText(buffer, record.length)};
}

}  // namespace velmopy
