#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#if KES_SVGA
int kes_loglevel = 0;
#else
int kes_loglevel = 1;
#endif

namespace {

// The threshold is compared unsigned, so a negative level lets every line through.
inline void log_line(unsigned level, const char *tag, const char *fmt, va_list ap)
{
  if ((unsigned)kes_loglevel < level)
    return;
  std::printf("[%s] ", tag);
  std::vprintf(fmt, ap);
  std::putchar('\n');
}

[[noreturn]] void fatal(int status, const char *fmt, va_list ap)
{
  std::printf("ERROR: ");
  std::fflush(stdout);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  std::exit(status);
}

} // namespace

#define KES_LOGFN(name, level, tag)          \
  void name(const char *fmt, ...)            \
  {                                          \
    va_list ap;                              \
    va_start(ap, fmt);                       \
    log_line(level, tag, fmt, ap);           \
    va_end(ap);                              \
  }

KES_LOGFN(ui_log_debug3, 7, "DEBG ")
KES_LOGFN(ui_log_debug2, 6, "DEBG ")
KES_LOGFN(ui_log_debug1, 5, "DEBG ")
KES_LOGFN(ui_log_user, 4, "USER ")
KES_LOGFN(ui_log_verbose, 3, "---- ")
KES_LOGFN(ui_log_normal, 2, "---- ")
KES_LOGFN(ui_log_critical, 1, "CRIT ")
KES_LOGFN(ui_log_request, 0, "---- ")

void ui_err(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  fatal(1, fmt, ap);
}

void ui_err_exit0(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  fatal(0, fmt, ap);
}
