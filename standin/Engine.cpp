/*
 * Holds the process-wide engine: the model with the handles issued on it, the last error, failure
 * injections and the call log. Every handle comes from one counter that only grows. install hands
 * the model's nodes a block of that counter, so a node handle maps back to its index by
 * subtraction. install also clears the handle table and live counts, which makes every earlier
 * handle stale. Handle lookups call model() first, so any handle call made without a model fails
 * with NoModel.
 */
#include "Engine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "ModelFile.h"
#include "Text.h"

namespace standin {

namespace {

// Built from the same EngineFunctions.def list as the Fn enum, so index i names Fn value i.
constexpr std::array<const char*, static_cast<std::size_t>(Fn::Count)> kFunctionNames{
#define STANDIN_ENGINE_FUNCTION(name) #name,
#include "EngineFunctions.def"
#undef STANDIN_ENGINE_FUNCTION
};

}  // namespace

const char* functionName(Fn fn) { return kFunctionNames[static_cast<std::size_t>(fn)]; }

int functionByName(std::string_view name) {
    // Linear search in which the matching position is the Fn value; -1 when no name matches.
    for (std::size_t i = 0; i < kFunctionNames.size(); ++i)
        if (name == kFunctionNames[i]) return static_cast<int>(i);
    return -1;
}

Engine& Engine::instance() {
    // The lambda runs once, on the first instance() call; its environment load may leave the
    // engine without a model.
    static Engine* const engine = [] {
        auto* e = new Engine;
        e->loadFromEnvironment();
        return e;
    }();
    return *engine;
}

void Engine::loadFromEnvironment() {
    const char* path = std::getenv("VELMO_STANDIN_MODEL");
    // An unset or empty variable leaves the engine empty without any error.
    if (!path || !*path) return;
    try {
        install(loadModelFile(path), true, path);
    } catch (const Failure& f) {
        // No caller to report to yet: the line says why the engine holds no model.
        std::fprintf(stderr, "stand-in engine: VELMO_STANDIN_MODEL: %s\n", narrow(f.message).c_str());
        // The failure is also kept as the last error, so the first VelmoAPILastErrorW can report
        // it.
        setLastError(f.code, f.message);
    }
}

Model& Engine::model() {
    if (!model_)
        fail(Code::NoModel, L"no model loaded: open a project, load one through the control API or set "
                            L"VELMO_STANDIN_MODEL");
    return *model_;
}

void Engine::install(std::unique_ptr<Model> model, bool fromFile, std::string source) {
    handles_.clear();
    live_[0] = live_[1] = live_[2] = 0;
    // Node handles take the next model->nodes.size() values. For example, with nextHandle_ 10 and
    // 4 nodes, the nodes get 10..13 and the next handle issued is 14.
    firstNodeHandle_ = nextHandle_;
    nextHandle_ += static_cast<int>(model->nodes.size());
    model_ = std::move(model);
    project_ = 0;  // a project is opened on top of an install (VelmoProjectOpenW)
    sourceIsFile_ = fromFile;
    source_ = std::move(source);
}

void Engine::unload() {
    handles_.clear();
    live_[0] = live_[1] = live_[2] = 0;
    model_.reset();
    project_ = 0;
    source_.clear();
}

int Engine::reloadSource() {
    // The source holds either a file path, which is reloaded, or model text, which is reparsed. A
    // failing load throws before install runs, leaving the current model.
    if (source_.empty()) {
        // Nothing was ever loaded: reset leaves the engine empty.
        handles_.clear();
        live_[0] = live_[1] = live_[2] = 0;
        model_.reset();
        return 1;
    }
    const int project = project_;  // a reset keeps the project open
    install(sourceIsFile_ ? loadModelFile(source_) : loadModelText(source_, "model text"), sourceIsFile_,
            std::string(source_));
    // install zeroed project_, so the saved handle is put back and still closes the project
    // afterwards.
    project_ = project;
    return 1;
}

int Engine::openProject() {
    // Project handles come from the shared counter, so they never coincide with a data, procedure
    // or node handle.
    project_ = nextHandle_++;
    return project_;
}

int Engine::openProject(const std::string& path) {
    install(loadModelFile(path), true, path);
    return openProject();
}

void Engine::closeProject(int project) {
    // 0 is never a project handle, and only the open project closes. Closing unloads the model
    // together with all its handles.
    if (project == 0 || project != project_) fail(Code::StaleHandle, L"unknown project handle " + std::to_wstring(project));
    unload();
}

int Engine::issue(HandleKind kind, int target, int flags) {
    const int handle = nextHandle_++;
    // The new cursor is unstarted, so its snapshot is taken by the first read.
    handles_.emplace(handle, Handle{kind, target, flags, Cursor{}});
    ++live_[static_cast<int>(kind)];
    return handle;
}

Handle& Engine::dataHandle(int handle) {
    // Called only for its failure: without a model, the lookup fails with NoModel before the
    // handle is checked.
    model();
    const auto it = handles_.find(handle);
    if (it == handles_.end()) fail(Code::StaleHandle, L"unknown or deleted identifier handle " + std::to_wstring(handle));
    if (it->second.kind == HandleKind::Procedure)
        fail(Code::WrongKind, L"handle " + std::to_wstring(handle) + L" is a procedure handle");
    return it->second;
}

Handle& Engine::procedureHandle(int handle) {
    model();
    const auto it = handles_.find(handle);
    if (it == handles_.end()) fail(Code::StaleHandle, L"unknown or deleted procedure handle " + std::to_wstring(handle));
    if (it->second.kind != HandleKind::Procedure)
        fail(Code::WrongKind, L"handle " + std::to_wstring(handle) + L" is not a procedure handle");
    return it->second;
}

void Engine::release(int handle, bool procedure) {
    const Handle& h = procedure ? procedureHandle(handle) : dataHandle(handle);
    // The handle's kind picks the live counter, so a set handle released as data lowers the set
    // count.
    --live_[static_cast<int>(h.kind)];
    handles_.erase(handle);
}

int Engine::createIdentifierHandle(std::wstring_view name, const int* domain, const int* slicing, int flags) {
    const Model& m = model();
    const int identifier = m.identifierNamed(name);
    const Identifier& id = m.identifiers[static_cast<std::size_t>(identifier)];
    if (id.kind == IdentifierKind::Index) m.setOf(identifier);  // an index without set has no data
    const int dim = m.dimension(id);
    // A position array restricts only if one of its dim entries is non-zero; a null or all-zero
    // array passes.
    const auto restricted = [dim](const int* positions) {
        return positions && std::any_of(positions, positions + dim, [](int s) { return s != 0; });
    };
    if (restricted(domain) || restricted(slicing))
        fail(Code::Unsupported, L"the stand-in does not restrict or slice identifiers (" + inQuotes(name) + L")");
    return issue(HandleKind::Identifier, identifier, flags);
}

void Engine::issueSetHandles(const std::vector<int>& identifiers, int* out) {
    for (std::size_t p = 0; p < identifiers.size(); ++p) out[p] = issue(HandleKind::Set, identifiers[p], 0);
}

int Engine::issueRangeHandle(const Identifier& id) {
    // The set handle targets the identifier that declares the range set; a negative range issues
    // nothing.
    return id.range >= 0 ? issue(HandleKind::Set, model().sets[static_cast<std::size_t>(id.range)].identifier, 0) : 0;
}

Identifier& Engine::identifierOf(int handle) {
    const Handle& h = dataHandle(handle);
    return model().identifiers[static_cast<std::size_t>(h.target)];
}

Identifier& Engine::dataOf(const Handle& h) {
    Model& m = model();
    return m.identifiers[static_cast<std::size_t>(m.dataIdentifier(h.target))];
}

SetRef Engine::setOf(int handle) {
    const Handle& h = dataHandle(handle);
    return {model().setOf(h.target), h.flags};
}

int Engine::flagsOf(int handle) {
    const Handle& h = dataHandle(handle);
    // The identifier's own flags are ORed in, so flags stored through a handle can only add bits
    // on read.
    return h.flags | model().flagsOf(h.target);
}

int Engine::nodeIndex(int nodeHandle) {
    const Model& m = model();
    // The index is the handle minus firstNodeHandle_, computed in long long before the range
    // check. For example, first 10 and handle 12 give node 2. Handles from an earlier install fall
    // outside the range.
    const long long index = static_cast<long long>(nodeHandle) - firstNodeHandle_;
    if (nodeHandle == 0 || index < 0 || index >= static_cast<long long>(m.nodes.size()))
        fail(Code::StaleHandle, L"unknown node handle " + std::to_wstring(nodeHandle));
    return static_cast<int>(index);
}

void Engine::setLastError(int code, std::wstring message) {
    lastCode_ = code;
    lastText_ = std::move(message);
}

void Engine::inject(Fn fn, int call, int code, std::wstring text) {
    // remaining starts at call, so call 3 fails the third matching call. call 0 sets every and
    // never counts down.
    injections_.push_back(Injection{fn, call, call == 0, code, std::move(text)});
}

// Every injection for the function counts the call; the first one due decides it.
bool Engine::takeInjection(Fn fn, Failure& failure) {
    bool fired = false;
    for (auto it = injections_.begin(); it != injections_.end();) {
        // Short-circuit: every-call injections skip the decrement. Each counted injection for fn
        // loses one per call, even when an earlier injection already fired on that call.
        const bool due = it->fn == fn && (it->every || --it->remaining == 0);
        if (due && !fired) {
            failure = Failure{it->code, it->text};
            fired = true;
        }
        // A counted injection is removed once due, while an every-call one stays until
        // clearInjections.
        if (due && !it->every) it = injections_.erase(it);
        else ++it;
    }
    return fired;
}

void Engine::log(Fn fn, const CallInfo& info, int status) {
    // The text is narrowed into the entry and the pointer nulled, since the caller's buffer need
    // not outlive the call.
    LogEntry entry{fn, info, status, info.text ? narrow(info.text) : std::string()};
    entry.info.text = nullptr;
    log_.push_back(std::move(entry));
}

}  // namespace standin
