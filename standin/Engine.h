#pragma once
// The engine's process-wide state: the model, the handles issued on it with their cursors, the
// last error, injected failures, the call log and the end-of-data style. One thread at a time.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Cursor.h"
#include "Model.h"
#include "Records.h"

namespace standin {

enum class Fn : int {
#define STANDIN_ENGINE_FUNCTION(name) name,
#include "EngineFunctions.def"
#undef STANDIN_ENGINE_FUNCTION
    Count
};

const char* functionName(Fn fn);
int functionByName(std::string_view name);  // -1 when the stand-in exports no such function

enum class HandleKind { Identifier, Set, Procedure };

struct Handle {
    HandleKind kind;
    int target;  // Model::identifiers, or Model::procedures for procedure handles
    int flags;
    Cursor cursor;
};

// The set a handle stands for (an index handle: its set), with the handle's flags.
struct SetRef {
    int set;  // Model::sets
    int flags;
};

// What the call log records of one call; filled by the exported function as it goes.
struct CallInfo {
    int handle = 0;
    int count = -1;
    int delivered = -1;
    int flags = -1;
    int textLength = -1;
    const wchar_t* text = nullptr;
};

enum class EndStyle { Failure = 0, EmptyBatch = 1 };

class Engine {
public:
    // Created on first use (then loading the model named by VELMO_STANDIN_MODEL, if set) and
    // never destroyed: callers may still arrive from static destructors at process exit.
    static Engine& instance();

    // --- model ---
    bool hasModel() const { return model_ != nullptr; }
    Model& model();  // fails with Code::NoModel
    // Installs a model; every handle issued before is void. `source` is what reset reloads.
    void install(std::unique_ptr<Model> model, bool fromFile, std::string source);
    void unload();
    int reloadSource();  // 1 on success; throws Failure
    int openProject();   // a new project handle for the model just installed
    // Loads the model file as a fresh model (one that fails to load leaves the old one) and opens
    // a project on it.
    int openProject(const std::string& path);
    void closeProject(int project);
    int project() const { return project_; }

    // --- handles ---
    int issue(HandleKind kind, int target, int flags);
    Handle& dataHandle(int handle);       // identifier and set handles
    Handle& procedureHandle(int handle);
    void release(int handle, bool procedure);
    int live(HandleKind kind) const { return live_[static_cast<int>(kind)]; }
    // A handle on the named identifier, with the flags given; a domain restriction or slicing other
    // than none is refused.
    int createIdentifierHandle(std::wstring_view name, const int* domain, const int* slicing, int flags);
    // Fresh set handles for the given identifiers (sets or indices), one per position, into `out`.
    void issueSetHandles(const std::vector<int>& identifiers, int* out);
    // A fresh set handle for an element parameter's range; 0 for any other identifier.
    int issueRangeHandle(const Identifier& id);
    Identifier& identifierOf(int handle);  // what the handle was made for (an index: the index)
    Identifier& dataOf(const Handle& h);   // whose data it reaches (an index: its set)
    SetRef setOf(int handle);
    int flagsOf(int handle);  // the handle's flags with the identifier's own
    int nodeIndex(int nodeHandle);
    Node& node(int nodeHandle) { return model().nodes[static_cast<std::size_t>(nodeIndex(nodeHandle))]; }
    int nodeHandle(int node) const { return node >= 0 ? firstNodeHandle_ + node : 0; }  // 0: no node

    // --- errors ---
    void setLastError(int code, std::wstring message);
    int lastErrorCode() const { return lastCode_; }
    const std::wstring& lastErrorText() const { return lastText_; }

    // --- injected failures ---
    void inject(Fn fn, int call, int code, std::wstring text);
    void clearInjections() { injections_.clear(); }
    bool takeInjection(Fn fn, Failure& failure);

    // --- call log ---
    bool logging() const { return logging_; }
    void setLogging(bool on) { logging_ = on; }
    void log(Fn fn, const CallInfo& info, int status);
    void clearLog() { log_.clear(); }
    struct LogEntry {
        Fn fn;
        CallInfo info;  // info.text unused: see text
        int status;
        std::string text;
    };
    const std::vector<LogEntry>& logEntries() const { return log_; }

    EndStyle endStyle = EndStyle::Failure;

private:
    Engine() = default;
    void loadFromEnvironment();

    std::unique_ptr<Model> model_;
    bool sourceIsFile_ = false;
    std::string source_;  // file path or model text; empty: nothing to reload
    int project_ = 0;
    int nextHandle_ = 1;  // handles of every kind are never reused, so stale ones are always seen
    int firstNodeHandle_ = 0;
    std::unordered_map<int, Handle> handles_;
    int live_[3] = {0, 0, 0};

    int lastCode_ = 0;
    std::wstring lastText_;

    struct Injection {
        Fn fn;
        int remaining;  // calls until the one that fails
        bool every;     // every call fails
        int code;
        std::wstring text;
    };
    std::vector<Injection> injections_;

    bool logging_ = false;
    std::vector<LogEntry> log_;
};

}  // namespace standin
