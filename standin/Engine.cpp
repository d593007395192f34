#include "Engine.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "ModelFile.h"
#include "Text.h"

namespace standin {

namespace {

constexpr std::array<const char*, static_cast<std::size_t>(Fn::Count)> kFunctionNames{
#define STANDIN_ENGINE_FUNCTION(name) #name,
#include "EngineFunctions.def"
#undef STANDIN_ENGINE_FUNCTION
};

}  // namespace

const char* functionName(Fn fn) { return kFunctionNames[static_cast<std::size_t>(fn)]; }

int functionByName(std::string_view name) {
    for (std::size_t i = 0; i < kFunctionNames.size(); ++i)
        if (name == kFunctionNames[i]) return static_cast<int>(i);
    return -1;
}

Engine& Engine::instance() {
    static Engine* const engine = [] {
        auto* e = new Engine;
        e->loadFromEnvironment();
        return e;
    }();
    return *engine;
}

void Engine::loadFromEnvironment() {
    const char* path = std::getenv("VELMO_STANDIN_MODEL");
    if (!path || !*path) return;
    try {
        install(loadModelFile(path), true, path);
    } catch (const Failure& f) {
        // No caller to report to yet: the line says why the engine holds no model.
        std::fprintf(stderr, "stand-in engine: VELMO_STANDIN_MODEL: %s\n", narrow(f.message).c_str());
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
    firstNodeHandle_ = nextHandle_;
    nextHandle_ += static_cast<int>(model->nodes.size());
    model_ = std::move(model);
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
    if (source_.empty()) {
        // Nothing was ever loaded: reset leaves the engine empty.
        handles_.clear();
        live_[0] = live_[1] = live_[2] = 0;
        model_.reset();
        return 1;
    }
    install(sourceIsFile_ ? loadModelFile(source_) : loadModelText(source_, "model text"), sourceIsFile_,
            std::string(source_));
    return 1;
}

int Engine::openProject() {
    project_ = nextHandle_++;
    return project_;
}

int Engine::issue(HandleKind kind, int target, int flags) {
    const int handle = nextHandle_++;
    handles_.emplace(handle, Handle{kind, target, flags, Cursor{}});
    ++live_[static_cast<int>(kind)];
    return handle;
}

Handle& Engine::dataHandle(int handle) {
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
    --live_[static_cast<int>(h.kind)];
    handles_.erase(handle);
}

int Engine::nodeIndex(int nodeHandle) {
    const Model& m = model();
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
    injections_.push_back(Injection{fn, call, call == 0, code, std::move(text)});
}

// Every injection for the function counts the call; the first one due decides it.
bool Engine::takeInjection(Fn fn, Failure& failure) {
    bool fired = false;
    for (auto it = injections_.begin(); it != injections_.end();) {
        const bool due = it->fn == fn && (it->every || --it->remaining == 0);
        if (due && !fired) {
            failure = Failure{it->code, it->text};
            fired = true;
        }
        if (due && !it->every) it = injections_.erase(it);
        else ++it;
    }
    return fired;
}

void Engine::log(Fn fn, const CallInfo& info, int status) {
    LogEntry entry{fn, info, status, info.text ? narrow(info.text) : std::string()};
    entry.info.text = nullptr;
    log_.push_back(std::move(entry));
}

}  // namespace standin
