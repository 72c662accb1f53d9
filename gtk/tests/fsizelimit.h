// Limits the size of the files this process writes while it lives; writes
// past it fail with EFBIG instead of raising SIGXFSZ.
#pragma once
#include <csignal>
#include <sys/resource.h>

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
