// Writing files: every byte written and checked, outputs that never wait
// for a pipe nobody reads, and files replaced whole or not at all. Every
// save of both programs and of the headless runner writes through here.
// Errors are the system's (errno), for the caller to report.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// Writes all len bytes to fd, going on after interrupted and short writes;
// true, or false with errno set (ENOSPC when the file takes no byte at all).
// done, when given, gets the number of bytes written either way.
bool file_writeall(int fd, const void *data, size_t len, size_t *done = nullptr);

// Opens path for writing as open(2) with O_WRONLY | O_CREAT | O_TRUNC and
// mode 0666 (as the umask allows) would, close-on-exec, except that a pipe
// nobody reads is refused at once (ENXIO, "No such device or address")
// instead of waited for. The descriptor returned blocks as usual; -1 with
// errno set.
int file_openout(const char *path);

// Little-endian words and longs for file headers (WAV, AVI).
inline void file_put16(uint8_t *p, uint32_t v)
{
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

inline void file_put32(uint8_t *p, uint32_t v)
{
  file_put16(p, v & 0xFFFF);
  file_put16(p + 2, v >> 16);
}

// A file written so that it replaces the old one only when complete: the
// bytes go to a new file in the same directory, which commit() flushes to
// the disk and renames over path once every byte is written. Without a
// successful commit the new file is removed and the old one stays byte for
// byte as it was. A path that names a directory or a file we may not write
// is refused as opening it would be; a new file gets the permissions a plain
// create would give it, a replaced one keeps the old file's, and its owner
// and group where we may give them; through a symbolic link (a dangling one
// too) the file it names is replaced or made. Being a new file, it is not
// the old one's other hard links: they keep the old contents. A device or a
// pipe holds no file to keep: it is written in place (a pipe nobody reads
// refused as by file_openout).
class file_replace {
public:
  file_replace() = default;
  file_replace(const file_replace &) = delete;
  file_replace &operator=(const file_replace &) = delete;
  ~file_replace();
  // Opens the new file; false with errno set.
  bool open(const char *path);
  // Writes bytes (buffered); the first failure is kept and reported by
  // commit, later writes then do nothing.
  void write(const void *data, size_t len);
  // Writes bytes over ones already written at offset pos (a header whose
  // sizes are known at the end); false with errno set, and the failure kept
  // for commit. Not for a file written in place.
  bool rewrite(uint64_t pos, const void *data, size_t len);
  // Whether the path is a device or a pipe, written in place.
  bool inplace(void) const { return direct; }
  // Flushes, syncs, closes and renames; false with errno set, the old file
  // then untouched and the new one removed.
  bool commit(void);
  // Drops the new file at once, as the destructor would.
  void discard(void);

private:
  bool flush(void);

  int fd = -1;
  std::string target;
  std::string temp;
  bool direct = false;
  int error = 0;
  size_t fill = 0;
  uint8_t buf[16384];
};
