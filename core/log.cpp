#include "log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if KES_SVGA
int kes_loglevel = 0;
#else
int kes_loglevel = 1;
#endif

namespace {

// A cartridge can make the core log the same line millions of times. While a
// field runs, each kind of line (its format text, found by its address) is
// printed at most LOG_LIMIT times; the field's end reports how many lines of
// each kind were held back. The table is small and fixed: kinds past its room
// are counted together.
constexpr uint32_t LOG_LIMIT = 50;
constexpr unsigned LOG_KINDS = 64;   // a power of two

struct log_kind {
  const char *fmt;   // nullptr: a free slot
  const char *tag;
  unsigned level;
  uint32_t lines;    // lines of this kind in the field, printed or not
};

log_kind log_kinds[LOG_KINDS];
log_kind log_other;                  // kinds that found no slot
unsigned log_used[LOG_KINDS];        // slots taken, in order of first use
unsigned log_nused = 0;
bool log_infield = false;

log_kind *log_kindof(const char *fmt, const char *tag, unsigned level)
{
  const uintptr_t key = (uintptr_t)fmt;
  unsigned h = (unsigned)((key >> 3) * 0x9E3779B1u) >> 26;   // 6 bits
  for (unsigned n = 0; n < LOG_KINDS; n++, h = (h + 1) & (LOG_KINDS - 1)) {
    log_kind &k = log_kinds[h];
    if (k.fmt == fmt)
      return &k;
    if (!k.fmt) {
      k = log_kind{fmt, tag, level, 0};
      if (log_nused < LOG_KINDS)
        log_used[log_nused++] = h;
      return &k;
    }
  }
  if (!log_other.tag)
    log_other = log_kind{nullptr, tag, level, 0};
  return &log_other;
}

// One summary line for a kind that went past the limit.
void log_heldback(const log_kind &k)
{
  if (k.lines <= LOG_LIMIT || (unsigned)kes_loglevel < k.level)
    return;
  std::printf("[%s] %u more lines ", k.tag, (unsigned)(k.lines - LOG_LIMIT));
  if (!k.fmt) {
    std::printf("of other kinds left out in this field\n");
    return;
  }
  std::printf("of the kind \"");
  for (const char *c = k.fmt; *c; c++) {
    if (*c == '\n')
      std::fputs("\\n", stdout);
    else
      std::putchar(*c);
  }
  std::printf("\" left out in this field\n");
}

// The threshold is compared unsigned, so a negative level lets every line through.
inline void log_line(unsigned level, const char *tag, const char *fmt, va_list ap)
{
  if ((unsigned)kes_loglevel < level)
    return;
  if (log_infield && ++log_kindof(fmt, tag, level)->lines > LOG_LIMIT)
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

void ui_log_print(unsigned level, const char *tag, const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  log_line(level, tag, fmt, ap);
  va_end(ap);
}

void ui_err(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  fatal(1, fmt, ap);
}

void ui_log_startfield(void)
{
  log_infield = true;
}

void ui_log_endfield(void)
{
  for (unsigned n = 0; n < log_nused; n++)
    log_heldback(log_kinds[log_used[n]]);
  for (log_kind &k : log_kinds)
    k = log_kind{};
  log_nused = 0;
  log_heldback(log_other);
  log_other = log_kind{};
  log_infield = false;
}
