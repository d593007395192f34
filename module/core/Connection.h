#pragma once
// One connection to the engine, without Python: it loads a fresh engine interface, publishes it
// as the current one, opens a project (or attaches to an engine that already holds one) and owns
// the engine calls and the identifier catalogue. VelmoAPI adds the Python owner; the table
// exchange and its tests work on a Connection alone.

#include <string>

#include "EngineCalls.h"
#include "ModelCatalogue.h"

namespace velmopy {

class Connection {
public:
    // engine_folder empty: attach to an engine that already holds its project (project_command
    // unused). Throws std::runtime_error when no engine library is found, VelmoPyException for a
    // folder or command holding a NUL (before anything is loaded).
    Connection(const std::string& engine_folder, const std::wstring& project_command, bool extra_handle_flag);
    // close(); never throws.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Deletes the catalogue's handles, closes the project it opened (not when attached) and
    // reports handles still counted as open on standard error; failures become lines there too.
    // Only the first call does anything.
    void close() noexcept;

    EngineInterface& engine() { return calls_.engine(); }
    EngineCalls& calls() { return calls_; }
    ModelCatalogue& catalogue() { return catalogue_; }

private:
    // The texts checked already: the command as the engine takes it.
    Connection(const std::string& engine_folder, const TerminatedText& project_command, bool extra_handle_flag);
    void close_project();  // failures of the close become one line on standard error

    EngineCalls calls_;
    ModelCatalogue catalogue_;
    int project_handle_ = 0;  // 0: none (attached, or closed)
    bool attached_ = false;
    bool closed_ = false;
};

}  // namespace velmopy
