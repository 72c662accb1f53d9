// Configuration store and file.

#include "gtkopts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file.h"

namespace {

// Messages name the program, not the name it was started under.
constexpr const char *GTKOPTS_PROG = "kestrovia";
// A line of up to GTKOPTS_LINEMAX characters is read; longer ones are skipped.
constexpr size_t GTKOPTS_LINEMAX = 1022;

}  // namespace

// Head of the list of settings; each entry owns its key and value, both from malloc. A lookup
// takes the first match, so of two lines with the same key the earlier wins, and a second load
// does not override the first.
gtkopts_entry *gtkopts_conf = nullptr;

// Each row holds the key, the accepted values as text for the reader, the default and a
// description. gtkopts_save writes the rows in this order, and the row of nulls ends every walk.
// Values are not checked against the second column.
const gtkopts_known gtkopts_defaults[] = {
    {"view", "100, 200", "100", "view mode to use in percent"},
    {"region", "domestic, overseas", "overseas", "hardware region"},
    {"videostd", "ntsc, pal", "ntsc", "video standard"},
    {"autodetect", "on, off", "on", "automatic region, videostd detection"},
    {"plotter", "line, cell", "line", "plotter style - line is slower but much more accurate"},
    {"interlace", "bob, weave, weave-filter", "weave-filter",
     "style of de-interlacing to use in 200% view mode"},
    {"frameskip", "auto, 1..10", "auto", "skip frames to keep up - auto setting needs sound turned on"},
    {"hborder", "0..32", "8", "horizontal over-scan border surrounding main playing area"},
    {"vborder", "0..32", "8", "vertical retrace border surrounding main playing area"},
    {"sound", "on, off", "on", "sound system toggle, also turns off fm and psg (not z80)"},
    {"z80", "on, off", "on", "z80 cpu"},
    {"fm", "on, off", "on", "frequency modulation sound generation"},
    {"psg", "on, off", "on", "programmable sound generation"},
    {"sound_minfields", "integer", "5", "try to buffer this many fields of sound"},
    {"sound_maxfields", "integer", "10", "maximum buffered sound fields before blocking (waiting)"},
    {"loglevel", "integer (0-7)", "1", "logging level"},
    {"debugsound", "on, off", "off", "extra sound debug logging"},
    {"statusbar", "on, off", "off", "status bar on main window (fps counter)"},
    {"key1_a", "gdk keysym", "a", "keyboard player 1 'A' button"},
    {"key1_b", "gdk keysym", "s", "keyboard player 1 'B' button"},
    {"key1_c", "gdk keysym", "d", "keyboard player 1 'C' button"},
    {"key1_up", "gdk keysym", "Up", "keyboard player 1 up"},
    {"key1_down", "gdk keysym", "Down", "keyboard player 1 down"},
    {"key1_left", "gdk keysym", "Left", "keyboard player 1 left"},
    {"key1_right", "gdk keysym", "Right", "keyboard player 1 right"},
    {"key1_start", "gdk keysym", "Return", "keyboard player 1 start button"},
    {"key2_a", "gdk keysym", "KP_Divide", "keyboard player 2 'A' button"},
    {"key2_b", "gdk keysym", "KP_Multiply", "keyboard player 2 'B' button"},
    {"key2_c", "gdk keysym", "KP_Subtract", "keyboard player 2 'C' button"},
    {"key2_up", "gdk keysym", "KP_8", "keyboard player 2 up"},
    {"key2_down", "gdk keysym", "KP_5", "keyboard player 2 down"},
    {"key2_left", "gdk keysym", "KP_4", "keyboard player 2 left"},
    {"key2_right", "gdk keysym", "KP_6", "keyboard player 2 right"},
    {"key2_start", "gdk keysym", "KP_Enter", "keyboard player 2 start button"},
    {"aviframeskip", "integer", "2", "AVI forced skip, e.g. 2 is 30fps"},
    {"aviformat", "rgb, jpeg", "jpeg", "Type of output to be written to AVI"},
    {"jpegquality", "0-100", "100", "JPEG quality - 100 is least compression but best picture"},
    {"lowpassfilter", "0-100", "50", "Low-pass sound filter - 0 turns it off, 100 filters too much"},
    {nullptr, nullptr, nullptr, nullptr},
};

// The extra one is the closing row of nulls. Adding an option means changing GTKOPTS_KNOWN as
// well.
static_assert(sizeof gtkopts_defaults / sizeof gtkopts_defaults[0] == GTKOPTS_KNOWN + 1);

// ---- reading ----

namespace {

// Only text leaves a usable line in the buffer; toolong lets the caller go on with the next line,
// while end and error stop it.
enum class gtkopts_line { text, toolong, end, error };

// Reads the next line into buf (GTKOPTS_LINEMAX + 1 bytes), without its
// newline. A line too long for buf is read to its end and thrown away. A
// last line without a newline is a line like any other. The text ends at
// the line's first NUL byte, if it holds one.
gtkopts_line gtkopts_readline(FILE *f, char *buf)
{
  size_t n = 0;
  int c;
  for (;;) {
    c = std::getc(f);
    if (c == EOF || c == '\n')
      break;
    // Tested after the newline, so a line of exactly 1022 characters still fits, with its NUL in
    // the last byte. Character 1023 makes it too long.
    if (n == GTKOPTS_LINEMAX) {
      while (c != EOF && c != '\n')
        c = std::getc(f);
      if (std::ferror(f))
        return gtkopts_line::error;
      return gtkopts_line::toolong;
    }
    buf[n++] = static_cast<char>(c);
  }
  // Checked before the end of the text: a read error also shows as EOF, and half a line must not
  // pass for a whole one.
  if (c == EOF && std::ferror(f))
    return gtkopts_line::error;
  if (c == EOF && n == 0)
    return gtkopts_line::end;
  buf[n] = '\0';
  return gtkopts_line::text;
}

// Closes the stream, reports err and returns -1, so callers can return its result directly. errno
// is set last because the close and the print may change it.
int gtkopts_readerror(FILE *f, int err)
{
  if (std::fclose(f) != 0 && err == 0)
    err = errno ? errno : EIO;
  std::fprintf(stderr, "%s: error whilst reading conf: %s\n", GTKOPTS_PROG, std::strerror(err));
  errno = err;
  return -1;
}

}  // namespace

// Appends the file's settings to the list and returns 0, or -1 with errno set. Entries read before
// a failure stay in the list.
int gtkopts_load(const char *filename)
{
  // Only a regular file is read: a pipe would block the open until someone
  // writes, a device such as /dev/zero never ends.
  const int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  FILE *f = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (!f) {
    // Saved first, as the close and the message may overwrite errno. The descriptor is closed by
    // hand only when no stream took it over.
    int e = errno;
    if (fd >= 0)
      close(fd);
    std::fprintf(stderr, "%s: unable to open conf '%s' for reading: %s\n", GTKOPTS_PROG, filename,
                 std::strerror(e));
    errno = e;
    return -1;
  }
  struct stat st;
  // The open descriptor is asked, not the path, so the file that is judged is the one that is
  // read.
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode))
    return gtkopts_readerror(f, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // Points at the link to fill next. For an empty list that is the head itself, so the first entry
  // needs no case of its own.
  gtkopts_entry **tail = &gtkopts_conf;
  while (*tail)
    tail = &(*tail)->next;

  char buf[GTKOPTS_LINEMAX + 1];
  int lineno = 0;
  for (;;) {
    // Cleared for each line, so that a read error which sets no errno is reported as EIO and not
    // as some older error.
    errno = 0;
    gtkopts_line kind = gtkopts_readline(f, buf);
    if (kind == gtkopts_line::end)
      break;
    if (kind == gtkopts_line::error)
      return gtkopts_readerror(f, errno ? errno : EIO);
    // Blank, comment and overlong lines count too, so the number in a message matches the file.
    lineno++;
    if (kind == gtkopts_line::toolong) {
      std::fprintf(stderr, "%s: line %d too long in conf file, ignoring.\n", GTKOPTS_PROG, lineno);
      continue;
    }
    size_t n = std::strlen(buf);
    // Only spaces are trimmed, here and below; a tab stays part of the key or value.
    while (n > 0 && buf[n - 1] == ' ')
      n--;
    buf[n] = '\0';
    char *p = buf;
    while (*p == ' ')
      p++;
    // A comment mark counts only as the first character after the spaces: "view = 100 ; big" has
    // the value "100 ; big".
    if (*p == '\0' || *p == '#' || *p == ';')
      continue;

    auto *e = static_cast<gtkopts_entry *>(std::malloc(sizeof(gtkopts_entry)));
    if (!e) {
      std::fprintf(stderr, "%s: Out of memory adding to conf\n", GTKOPTS_PROG);
      std::fclose(f);
      errno = ENOMEM;
      return -1;
    }
    // The first equals sign splits the line, so a value may contain others: "key1_a = =" gives the
    // value "=".
    char *eq = std::strchr(p, '=');
    // Unlike an overlong line, a line without an equals sign ends the whole load.
    if (!eq) {
      std::free(e);
      std::fprintf(stderr, "%s: line %d not understood in conf file\n", GTKOPTS_PROG, lineno);
      std::fclose(f);
      errno = EINVAL;
      return -1;
    }
    char *keyend = eq;
    while (keyend > p && keyend[-1] == ' ')
      keyend--;
    // Nothing after the sign gives an empty value, which is stored and hides the default.
    char *value = eq + 1;
    while (*value == ' ')
      value++;
    e->next = nullptr;
    e->key = strndup(p, static_cast<size_t>(keyend - p));
    e->value = strdup(value);
    // One copy may have succeeded; free accepts null for the other.
    if (!e->key || !e->value) {
      std::free(e->key);
      std::free(e->value);
      std::free(e);
      std::fprintf(stderr, "%s: Out of memory building conf\n", GTKOPTS_PROG);
      std::fclose(f);
      errno = ENOMEM;
      return -1;
    }
    *tail = e;
    tail = &e->next;
  }
  errno = 0;
  if (std::fclose(f) != 0) {
    int e = errno ? errno : EIO;
    std::fprintf(stderr, "%s: error whilst reading conf: %s\n", GTKOPTS_PROG, std::strerror(e));
    errno = e;
    return -1;
  }
  return 0;
}

// ---- lookup and setting ----

const char *gtkopts_default(const char *key)
{
  // Keys match without regard to case. Null means that the key is not in the table.
  for (const gtkopts_known *k = gtkopts_defaults; k->key; k++)
    if (strcasecmp(k->key, key) == 0)
      return k->def;
  return nullptr;
}

// A stored setting comes before the default. The text still belongs to the entry or the table, and
// gtkopts_setvalue on the same key frees a stored one, so it must not be kept across that call. An
// unknown key gives a warning and null.
const char *gtkopts_getvalue(const char *key)
{
  for (gtkopts_entry *e = gtkopts_conf; e; e = e->next)
    if (strcasecmp(e->key, key) == 0)
      return e->value;
  const char *def = gtkopts_default(key);
  if (!def)
    std::printf("Warning: invalid option '%s' requested.\n", key);
  return def;
}

// Never null, so the helpers below can compare or convert the result without a test; an unknown
// key reads as an empty text.
const char *gtkopts_text(const char *key)
{
  const char *v = gtkopts_getvalue(key);
  return v ? v : "";
}

bool gtkopts_is(const char *key, const char *word)
{
  return strcasecmp(gtkopts_text(key), word) == 0;
}

// Only the word "on", in either case, counts: "yes" or "1" reads as off.
bool gtkopts_on(const char *key) { return gtkopts_is(key, "on"); }

// Takes the leading digits and gives 0 where there are none, so "auto" reads as 0.
long gtkopts_number(const char *key) { return std::strtol(gtkopts_text(key), nullptr, 10); }

// Returns 0, or -1 when memory runs out, with the list unchanged.
int gtkopts_setvalue(const char *key, const char *value)
{
  for (gtkopts_entry *e = gtkopts_conf; e; e = e->next) {
    if (strcasecmp(e->key, key) == 0) {
      // Copied before the old value is freed, so a failure keeps the old one and value may even be
      // the entry's own text.
      char *copy = strdup(value);
      if (!copy)
        return -1;
      std::free(e->value);
      e->value = copy;
      return 0;
    }
  }
  auto *e = static_cast<gtkopts_entry *>(std::malloc(sizeof(gtkopts_entry)));
  if (!e)
    return -1;
  e->key = strdup(key);
  e->value = strdup(value);
  if (!e->key || !e->value) {
    std::free(e->key);
    std::free(e->value);
    std::free(e);
    return -1;
  }
  // Going in at the front hides nothing, since the search above found no entry with this key.
  e->next = gtkopts_conf;
  gtkopts_conf = e;
  return 0;
}

// ---- writing ----

int gtkopts_save(const char *filename)
{
  // The old file stays as it was until the new one is complete.
  file_replace out;
  if (!out.open(filename)) {
    int e = errno;
    std::fprintf(stderr, "%s: unable to open conf '%s' for writing: %s\n", GTKOPTS_PROG, filename,
                 std::strerror(e));
    errno = e;
    return -1;
  }
  // The text is built in memory and written in one piece. Its remarks start with a semicolon,
  // which gtkopts_load skips, so a saved file reads back as the same settings.
  std::string text =
      "; Kestrovia 0.35 configuration file\n\n"
      "; for GTK keysyms see include/gtk-1.2/gdk/gdkkeysyms.h\n\n";
  // Walks the table, not the list: a stored key that the table lacks is not written, and an option
  // never set is written with its default.
  for (const gtkopts_known *k = gtkopts_defaults; k->key; k++) {
    const char *value = gtkopts_getvalue(k->key);
    text += "; ";
    text += k->desc;
    text += "\n; values: ";
    text += k->values;
    text += "\n";
    text += k->key;
    text += " = ";
    text += value ? value : "";
    text += "\n\n";
  }
  out.write(text.data(), text.size());
  if (!out.commit()) {
    int e = errno;
    std::fprintf(stderr, "%s: error whilst writing conf: %s\n", GTKOPTS_PROG, std::strerror(e));
    errno = e;
    return -1;
  }
  return 0;
}
