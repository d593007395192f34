/* Control API of the stand-in engine: exported by libvelmo3.so beside the engine functions, for
 * tests, benchmarks and the demo (dlsym from C++, ctypes from Python). Texts are UTF-8.
 * Functions returning int return 1 on success and 0 on failure; standin_last_error() then says
 * why. Described in standin/README.md. */
#ifndef STANDIN_CONTROL_H
#define STANDIN_CONTROL_H

#ifdef __cplusplus
extern "C" {
#endif

#define STANDIN_CONTROL_API __attribute__((visibility("default")))

/* One engine call, as the call log keeps it. Fields that do not apply hold -1 (text: ""). */
typedef struct StandinCall {
    char function[40];   /* exported name, e.g. "VelmoValueNextMultiW" */
    int handle;          /* identifier, set, procedure, node or project handle given or made */
    int count;           /* rows/elements given or asked, arguments read, root position, attribute */
    int delivered;       /* rows delivered by VelmoValueNextMultiW */
    int flags;           /* flags or mode given */
    int text_length;     /* `length` of the first text record given (capacity in, or text length) */
    int status;          /* what the call returned */
    char text[128];      /* name or text given, UTF-8, cut at 127 bytes */
} StandinCall;

/* Models: a load replaces the model and voids every handle; reset reloads the last model loaded
 * (file or text) and also clears injected failures, the call log and the end-of-data style. */
STANDIN_CONTROL_API int standin_load_model_file(const char* path);
STANDIN_CONTROL_API int standin_load_model_json(const char* json);
STANDIN_CONTROL_API int standin_reset(void);
STANDIN_CONTROL_API const char* standin_last_error(void);

/* The call-th call (1 = the next) of `function` from now fails with code and text; call 0: every
 * call fails until cleared. An empty text gives "injected failure in <function>"; code 0 gives 499. */
STANDIN_CONTROL_API int standin_inject_failure(const char* function, int call, int code, const char* text);
STANDIN_CONTROL_API void standin_clear_failures(void);

STANDIN_CONTROL_API void standin_log_enable(int on);
STANDIN_CONTROL_API void standin_log_clear(void);
STANDIN_CONTROL_API int standin_log_size(void);
STANDIN_CONTROL_API int standin_log_entry(int index, StandinCall* out);
STANDIN_CONTROL_API int standin_log_count(const char* function); /* entries of that function */

STANDIN_CONTROL_API int standin_live_identifier_handles(void); /* from VelmoIdentifierHandleCreateW */
STANDIN_CONTROL_API int standin_live_set_handles(void);        /* from domain and range queries */
STANDIN_CONTROL_API int standin_live_procedure_handles(void);

/* Replaces the values of a parameter by the first `rows` tuples of its index product, ascending. */
STANDIN_CONTROL_API int standin_fill(const char* identifier, long long rows);

/* End of data in VelmoValueNextMultiW: 0 status 0 with code 145 (default), 1 status 1 with count 0. */
STANDIN_CONTROL_API int standin_set_end_style(int style);

#ifdef __cplusplus
}
#endif

#endif
