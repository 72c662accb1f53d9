// File-system helpers shared by the core and windowed-program tests:
// a file-size limit, an alarm that cuts a waiting call short, and the names
// in a directory.
#pragma once
#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// Limits the size of the files this process writes while it lives; writes
// past it fail with EFBIG instead of raising SIGXFSZ.
struct FileSizeLimit {
  rlimit old;
  void (*oldsig)(int);
  explicit FileSizeLimit(rlim_t bytes)
  {
    getrlimit(RLIMIT_FSIZE, &old);
    oldsig = std::signal(SIGXFSZ, SIG_IGN);
    rlimit l = old;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldsig);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
};

// A call that would wait for ever is cut short after a few seconds (it
// fails with EINTR), so that a test fails instead of hanging.
struct AlarmGuard {
  struct sigaction old {};
  static void on_alarm(int) {}
  explicit AlarmGuard(unsigned seconds = 5)
  {
    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, &old);
    alarm(seconds);
  }
  ~AlarmGuard()
  {
    alarm(0);
    sigaction(SIGALRM, &old, nullptr);
  }
  AlarmGuard(const AlarmGuard &) = delete;
  AlarmGuard &operator=(const AlarmGuard &) = delete;
};

// The names in a directory, sorted, without "." and "..".
inline std::vector<std::string> dir_names(const std::string &path)
{
  std::vector<std::string> out;
  if (DIR *d = opendir(path.c_str())) {
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}
