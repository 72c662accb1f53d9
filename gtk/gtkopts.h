// The windowed program's configuration store: text values by key, read from
// and written to the configuration file, backed by the table of the known
// keys with their allowed values, defaults and descriptions. Keys are
// compared ignoring case; the first pair in list order that matches counts.
// Needs nothing of GTK or of the emulation core.
#pragma once

// One configuration pair; key and value are owned by the store.
struct gtkopts_entry {
  gtkopts_entry *next;
  char *key;
  char *value;
};

// One row of the table of known keys. The allowed values are documentation
// (a comment in the saved file); nothing checks a value against them.
struct gtkopts_known {
  const char *key;
  const char *values;
  const char *def;
  const char *desc;
};

// Head of the list of pairs, empty at start. Pairs read from a file are
// appended in file order, pairs created by gtkopts_setvalue go to the front.
extern gtkopts_entry *gtkopts_conf;
// The known keys in the order of the saved file, ended by a row of NULLs.
extern const gtkopts_known gtkopts_defaults[];
// Number of rows of gtkopts_defaults before the ending row.
constexpr int GTKOPTS_KNOWN = 38;

// Appends the pairs of a file; 0, or -1 after a message on standard error
// (pairs read before the failure stay in the list).
int gtkopts_load(const char *filename);
// Writes the configuration file anew: all known keys with their current
// values. The old file is replaced only once the new one is complete; on
// failure it stays as it was. 0, or -1 after a message on standard error
// with errno telling the cause.
int gtkopts_save(const char *filename);
// The value of the first matching pair, else the key's default, else NULL
// after a warning on standard output. Valid until the next
// gtkopts_setvalue of that key.
const char *gtkopts_getvalue(const char *key);
// Sets the first matching pair's value, or puts a new pair at the front;
// 0, or -1 when memory runs out (the pair is then unchanged).
int gtkopts_setvalue(const char *key, const char *value);
// The key's built-in default, or NULL when the key is not known.
const char *gtkopts_default(const char *key);

// Reading values as the settings use them, from gtkopts_getvalue: the text
// ("" when there is none), a word compared ignoring case, a switch that is
// on when the value is "on" in any case, and a number as strtol reads it
// (leading spaces and a sign allowed, no digits give 0).
const char *gtkopts_text(const char *key);
bool gtkopts_is(const char *key, const char *word);
bool gtkopts_on(const char *key);
long gtkopts_number(const char *key);
