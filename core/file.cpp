// Writing files whole and checked.
#include "file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all len bytes, at pos when it is not negative, else at the file
// position; going on after interrupted and short writes.
bool file_writeloop(int fd, const uint8_t *p, size_t len, off_t pos, size_t *done)
{
  size_t n = 0;
  bool ok = true;
  while (n < len) {
    const ssize_t w = pos < 0 ? ::write(fd, p + n, len - n)
                              : ::pwrite(fd, p + n, len - n, pos + (off_t)n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0) {
      if (w == 0)
        errno = ENOSPC;
      ok = false;
      break;
    }
    n += (size_t)w;
  }
  if (done)
    *done = n;
  return ok;
}

// Opens without waiting for a reader (a pipe nobody reads gives ENXIO), then
// makes the descriptor block again for the writes.
int file_opennow(const char *path, int flags)
{
  const int fd = ::open(path, flags | O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0)
    return -1;
  const int fl = fcntl(fd, F_GETFL);
  if (fl == -1 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

} // namespace

bool file_writeall(int fd, const void *data, size_t len, size_t *done)
{
  return file_writeloop(fd, static_cast<const uint8_t *>(data), len, -1, done);
}

int file_openout(const char *path)
{
  return file_opennow(path, O_CREAT | O_TRUNC);
}

// --- replacing a file only when the new one is complete ---

file_replace::~file_replace()
{
  discard();
}

void file_replace::discard(void)
{
  const int e = errno;
  if (fd >= 0)
    ::close(fd);
  fd = -1;
  if (!temp.empty())
    ::unlink(temp.c_str());
  temp.clear();
  fill = 0;
  errno = e;
}

bool file_replace::open(const char *path)
{
  discard();
  target = path;
  direct = false;
  error = 0;
  // Through a symbolic link (a dangling one too) the file it names is
  // replaced or made, not the link.
  for (int hops = 0;; hops++) {
    struct stat lst;
    if (::lstat(target.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode))
      break;
    if (hops == 40) {
      errno = ELOOP;   // as opening it would say
      return false;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
    if (n < 0)
      return false;
    link[n] = '\0';
    const size_t slash = target.rfind('/');
    if (link[0] == '/' || slash == std::string::npos)
      target = link;
    else
      target = target.substr(0, slash + 1) + link;
  }
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  mode_t mode;
  if (exists) {
    // Refused as opening the file itself for writing would refuse it: a
    // directory, or a file we may not write (a read-only file is kept).
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (::access(target.c_str(), W_OK) != 0)
      return false;
    if (!S_ISREG(st.st_mode)) {
      fd = file_opennow(target.c_str(), O_TRUNC);
      if (fd < 0)
        return false;
      direct = true;
      return true;
    }
    mode = st.st_mode & 07777;
  } else {
    // What a plain create would give it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string t = target + ".XXXXXX";
  const int tfd = ::mkostemp(t.data(), O_CLOEXEC);
  if (tfd < 0)
    return false;
  fd = tfd;
  temp = t;
  // A replaced file keeps its owner and group where we may give them
  // (before the mode: a change of owner clears the set-id bits).
  if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Only root may give a file away: otherwise the new file is ours.
  }
  if (::fchmod(fd, mode) != 0) {
    const int e = errno;
    discard();
    errno = e;
    return false;
  }
  return true;
}

bool file_replace::flush(void)
{
  if (fill == 0 || error)
    return !error;
  if (!file_writeall(fd, buf, fill))
    error = errno;
  fill = 0;
  return !error;
}

void file_replace::write(const void *data, size_t len)
{
  if (fd < 0 || error || len == 0)
    return;
  if (fill + len > sizeof buf) {
    if (!flush())
      return;
    if (len >= sizeof buf) {
      if (!file_writeall(fd, data, len))
        error = errno;
      return;
    }
  }
  std::memcpy(buf + fill, data, len);
  fill += len;
}

bool file_replace::rewrite(uint64_t pos, const void *data, size_t len)
{
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  if (!flush()) {
    errno = error;
    return false;
  }
  if (!file_writeloop(fd, static_cast<const uint8_t *>(data), len, (off_t)pos, nullptr)) {
    error = errno;
    return false;
  }
  return true;
}

bool file_replace::commit(void)
{
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  flush();
  int e = error;
  if (!e && !direct && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
    e = errno;
  const int r = ::close(fd);
  fd = -1;
  if (r != 0 && !e)
    e = errno;
  if (!e && !direct && std::rename(temp.c_str(), target.c_str()) != 0)
    e = errno;
  if (e) {
    discard();
    errno = e;
    return false;
  }
  temp.clear();
  return true;
}
