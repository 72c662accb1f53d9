// Leveled log lines and the fatal-error exit, shared by every module.
#pragma once

extern int kes_loglevel;

void ui_log_debug3(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ui_log_debug2(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ui_log_debug1(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ui_log_user(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ui_log_verbose(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ui_log_normal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ui_log_critical(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ui_log_request(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// While a field runs (from ui_log_startfield to ui_log_endfield) each kind of
// line, by its format text, is printed at most 50 times; the end of the field
// prints, for each kind that had more, one line with the number left out.
// Lines outside a field are never held back.
void ui_log_startfield(void);
void ui_log_endfield(void);

// Prints "ERROR: " on standard output and the text on standard error, then
// ends the process with exit status 1.
[[noreturn]] void ui_err(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The orderly end of the debug-mode SIGINT handler: same output as ui_err,
// but exit status 0.
[[noreturn]] void ui_err_exit0(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
