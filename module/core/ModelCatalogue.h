#pragma once
// The identifier catalogue of one connection: the model walk fills it, handles are made on first
// use and counted, and the destructor of the connection gives them back.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "EngineCalls.h"
#include "IdentifierInfo.h"

namespace velmopy {

// A procedure has at most kMaxProcedureArguments arguments. The engine writes one type word per
// argument into the caller's buffer without being told its capacity, so the buffer is far larger
// than that (kProcedureTypeBufferWords): a procedure with more arguments cannot overrun it, and is
// refused.
inline constexpr int kMaxProcedureArguments = velmo_engine_codes::kMaxDimension;

class ModelCatalogue {
public:
    ModelCatalogue(EngineCalls& calls, bool extra_handle_flag) : calls_(calls), extra_handle_flag_(extra_handle_flag) {}
    ModelCatalogue(const ModelCatalogue&) = delete;
    ModelCatalogue& operator=(const ModelCatalogue&) = delete;

    // Adds an entry for every node reached from `root` (0: the first root) and from the other
    // roots, between the two model-walk access codes.
    void walk(int root);
    // The catalogue entry; with create_handles, a data or procedure handle is made on first use.
    identifier_info& get_identifier_info(const TerminatedText& name, bool create_handles);

    // Counted handles: created here, deleted here.
    int create_identifier(const TerminatedText& name);  // not recorded in the catalogue
    std::pair<int, std::vector<int>> create_procedure(const TerminatedText& name);
    void delete_identifier_handle(int handle);
    // Counts a handle the engine handed out through another call (a domain's set handles), to be
    // deleted with delete_identifier_handle like the others.
    int adopt_identifier_handle(int handle) {
        ++open_data_handles_;
        return handle;
    }
    int open_data_handles() const { return open_data_handles_; }
    void delete_procedure_handle(int procedure);

    // Deletes the handles of every entry; an engine failure becomes one line on standard error.
    void delete_handles();
    // One line on standard error per kind of handle still counted as open.
    void report_open_handles() const;

private:
    void walk_recursive(int node);

    EngineCalls& calls_;
    bool extra_handle_flag_;
    all_model_identifiers_map entries_;
    int open_data_handles_ = 0;       // identifier handles created here and not yet deleted
    int open_procedure_handles_ = 0;  // likewise for procedure handles
};

// An identifier handle that one operation creates for itself: deleted on every path. On the normal
// path `release` deletes it and reports a failure; when an exception is already on its way, the
// destructor deletes it quietly so that the first failure is the one reported.
class TemporaryIdentifierHandle {
public:
    TemporaryIdentifierHandle(ModelCatalogue& catalogue, int handle) : catalogue_(catalogue), handle_(handle) {}
    ~TemporaryIdentifierHandle();
    TemporaryIdentifierHandle(const TemporaryIdentifierHandle&) = delete;
    TemporaryIdentifierHandle& operator=(const TemporaryIdentifierHandle&) = delete;

    int get() const { return handle_; }
    void release();
    // The handle passes to the caller, who records it; nothing is deleted here.
    int keep() {
        owned_ = false;
        return handle_;
    }

private:
    ModelCatalogue& catalogue_;
    int handle_;
    bool owned_ = true;
};

// The set handles the engine hands out for one operation (a declaration domain's, a range's):
// counted in the catalogue while they live and deleted on every path, as TemporaryIdentifierHandle
// deletes its one.
class TemporarySetHandles {
public:
    explicit TemporarySetHandles(ModelCatalogue& catalogue) : catalogue_(catalogue) {}
    ~TemporarySetHandles();
    TemporarySetHandles(const TemporarySetHandles&) = delete;
    TemporarySetHandles& operator=(const TemporarySetHandles&) = delete;

    // Takes the non-zero handles among the first `count` of `sets`.
    void adopt(const int* sets, int count);
    // The handles `call(sets)` has the engine fill, taken on every path (it may hand some out and
    // still fail), then its status checked as handle_error does.
    template <class Call>
    void take(EngineCalls& calls, int* sets, int count, Call call) {
        const int status = call(sets);
        adopt(sets, count);
        calls.handle_error(status);
    }
    // The first `count` sets of `identifier`'s declaration domain into `sets`, taken so.
    void takeDeclarationDomain(EngineCalls& calls, int identifier, int* sets, int count) {
        take(calls, sets, count,
             [&](int* out) { return calls.engine().VelmoAttributeDeclarationDomain(identifier, out); });
    }
    // Deletes them all; the first refused deletion raises once the others were tried.
    void release();

private:
    ModelCatalogue& catalogue_;
    std::array<int, velmo_engine_codes::kMaxDimension + 1> handles_{};
    int count_ = 0;
};

}  // namespace velmopy
