// The control API (standin_control.h): what tests, benchmarks and the demo use to set the engine
// up and to watch it. Outside the engine's name space; never called by the binding.

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "Engine.h"
#include "ModelFile.h"
#include "Text.h"
#include "standin_control.h"

using namespace standin;

namespace {

// Text of the last failed control call. Each call wrapped by control clears it first, so after a
// success it reads empty. standin_last_error hands out its c_str, and that pointer may change with
// the next wrapped call.
std::string lastControlError;

// Runs body on the engine and returns its result. A Failure or standard exception becomes 0, with
// the message kept in lastControlError. Unlike the engine functions, it never touches the engine's
// own last error or the call log.
template <class Body>
int control(Body&& body) noexcept {
    try {
        lastControlError.clear();
        return body(Engine::instance());
    } catch (const Failure& f) {
        lastControlError = narrow(f.message);
    } catch (const std::exception& e) {
        lastControlError = e.what();
    }
    return 0;
}

// Copies at most capacity - 1 bytes and always terminates, so an overlong text is cut rather than
// overrun. For example, capacity 8 and a 12-byte text keep the first 7 bytes.
void copyCut(char* out, std::size_t capacity, const std::string& text) {
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

extern "C" {

int standin_load_model_file(const char* path) {
    return control([&](Engine& e) {
        if (!path) fail(Code::InvalidArgument, L"null path");
        // The model is loaded before install runs, so a file that fails to parse throws and leaves
        // the installed model in place. true records the path, so reset reloads this file.
        e.install(loadModelFile(path), true, path);
        return 1;
    });
}

int standin_load_model_json(const char* json) {
    return control([&](Engine& e) {
        if (!json) fail(Code::InvalidArgument, L"null model text");
        // The model text itself becomes the source, so standin_reset reparses this same text.
        e.install(loadModelText(json, "model text"), false, json);
        return 1;
    });
}

int standin_reset(void) {
    // Clears injections, turns logging off, empties the log, restores the failing end style and
    // blanks the engine's last error. It then reinstalls the model from its recorded source, which
    // makes every issued handle stale while keeping an open project handle.
    return control([](Engine& e) {
        e.clearInjections();
        e.setLogging(false);
        e.clearLog();
        e.endStyle = EndStyle::Failure;
        e.setLastError(0, L"");
        return e.reloadSource();
    });
}

const char* standin_last_error(void) { return lastControlError.c_str(); }

int standin_inject_failure(const char* function, int call, int code, const char* text) {
    return control([&](Engine& e) {
        // functionByName yields -1 for a null or unknown name, which the next line turns into
        // InvalidArgument.
        const int fn = function ? functionByName(function) : -1;
        if (fn < 0) fail(Code::InvalidArgument, L"the stand-in exports no engine function " + inQuotes(widen(function ? function : "")));
        if (call < 0) fail(Code::InvalidArgument, L"call " + std::to_wstring(call) + L": expected 0 (every call) or 1, 2, ...");
        // call 0 makes an every-call injection, while N fails the Nth matching call and is then
        // spent. A code of 0 falls back to Code::Injected. An empty text lets the failing call
        // compose its own message.
        e.inject(static_cast<Fn>(fn), call, code ? code : Code::Injected, text ? widen(text) : std::wstring());
        return 1;
    });
}

// These helpers bypass control, so they neither clear nor set lastControlError.
void standin_clear_failures(void) { Engine::instance().clearInjections(); }

void standin_log_enable(int on) { Engine::instance().setLogging(on != 0); }

void standin_log_clear(void) { Engine::instance().clearLog(); }

int standin_log_size(void) { return static_cast<int>(Engine::instance().logEntries().size()); }

int standin_log_entry(int index, StandinCall* out) {
    // index is 0-based in call order. An out-of-range index or null out fails before anything is
    // written to out.
    return control([&](Engine& e) {
        const auto& entries = e.logEntries();
        if (!out || index < 0 || static_cast<std::size_t>(index) >= entries.size())
            fail(Code::InvalidArgument, L"no log entry " + std::to_wstring(index));
        const Engine::LogEntry& entry = entries[static_cast<std::size_t>(index)];
        copyCut(out->function, sizeof out->function, functionName(entry.fn));
        out->handle = entry.info.handle;
        out->count = entry.info.count;
        out->delivered = entry.info.delivered;
        out->flags = entry.info.flags;
        out->text_length = entry.info.textLength;
        out->status = entry.status;
        copyCut(out->text, sizeof out->text, entry.text);
        return 1;
    });
}

int standin_log_count(const char* function) {
    // A null or unknown name gives -1, which no logged entry carries, so the count is 0.
    const int fn = function ? functionByName(function) : -1;
    const auto& entries = Engine::instance().logEntries();
    return static_cast<int>(
        std::count_if(entries.begin(), entries.end(), [&](const Engine::LogEntry& entry) { return static_cast<int>(entry.fn) == fn; }));
}

// Counts of handles issued and not yet released, per kind. install, unload and reset set them back
// to 0.
int standin_live_identifier_handles(void) { return Engine::instance().live(HandleKind::Identifier); }
int standin_live_set_handles(void) { return Engine::instance().live(HandleKind::Set); }
int standin_live_procedure_handles(void) { return Engine::instance().live(HandleKind::Procedure); }

int standin_fill(const char* identifier, long long rows) {
    return control([&](Engine& e) {
        // model() fails with NoModel when the engine holds none, before the name is looked up.
        Model& m = e.model();
        const std::wstring name = widen(identifier ? identifier : "");
        const auto it = m.identifierByName.find(name);
        if (it == m.identifierByName.end()) fail(Code::UnknownIdentifier, L"unknown identifier " + inQuotes(name));
        m.fill(it->second, rows);
        return 1;
    });
}

int standin_set_end_style(int style) {
    return control([&](Engine& e) {
        if (style != 0 && style != 1)
            fail(Code::InvalidArgument, L"end style " + std::to_wstring(style) + L": expected 0 (code 145) or 1 (count 0)");
        // 0 and 1 map directly onto EndStyle::Failure and EndStyle::EmptyBatch.
        // VelmoValueNextMultiW consults it, while VelmoValueNextW fails at the end whatever the
        // style.
        e.endStyle = static_cast<EndStyle>(style);
        return 1;
    });
}

}  // extern "C"
