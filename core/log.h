// Leveled log lines and the fatal-error exit, shared by every module.
#pragma once

extern int kes_loglevel;

// The leveled log lines: ui_log_debug3, ui_log_debug2, ui_log_debug1,
// ui_log_user, ui_log_verbose, ui_log_normal and ui_log_critical print at the
// levels 7 down to 1, ui_log_request always. Each is a macro that tests the
// level where it is called, so that a line below the level costs one compare
// (its arguments are then not evaluated), and calls ui_log_print only for a
// line that is printed. The level is compared unsigned: a negative
// kes_loglevel lets every line through.
inline bool ui_log_at(unsigned level)
{
  return (unsigned)kes_loglevel >= level;
}

// Prints "[tag] ", the formatted text and a newline on standard output.
void ui_log_print(unsigned level, const char *tag, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

#define KES_LOG_AT(level, tag, ...) \
  (ui_log_at(level) ? ui_log_print(level, tag, __VA_ARGS__) : (void)0)
#define ui_log_debug3(...) KES_LOG_AT(7, "DEBG ", __VA_ARGS__)
#define ui_log_debug2(...) KES_LOG_AT(6, "DEBG ", __VA_ARGS__)
#define ui_log_debug1(...) KES_LOG_AT(5, "DEBG ", __VA_ARGS__)
#define ui_log_user(...) KES_LOG_AT(4, "USER ", __VA_ARGS__)
#define ui_log_verbose(...) KES_LOG_AT(3, "---- ", __VA_ARGS__)
#define ui_log_normal(...) KES_LOG_AT(2, "---- ", __VA_ARGS__)
#define ui_log_critical(...) KES_LOG_AT(1, "CRIT ", __VA_ARGS__)
#define ui_log_request(...) ui_log_print(0, "---- ", __VA_ARGS__)

// While a field runs (from ui_log_startfield to ui_log_endfield) each kind of
// line, by its format text, is printed at most 50 times; the end of the field
// prints, for each kind that had more, one line with the number left out.
// Lines outside a field are never held back.
void ui_log_startfield(void);
void ui_log_endfield(void);

// Prints "ERROR: " on standard output and the text on standard error, then
// ends the process with exit status 1.
[[noreturn]] void ui_err(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
