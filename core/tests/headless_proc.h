// The kes-headless runner started as a process by the tests.
#pragma once
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testutil.h"

// A whole file as text; empty when it cannot be read.
inline std::string read_text(const std::string &path)
{
  const std::vector<uint8_t> d = read_file(path);
  return std::string(d.begin(), d.end());
}

// The runner with standard output and error in files of dir; files it
// writes may not grow past fsize bytes when fsize is not 0.
struct runner {
  pid_t pid = -1;
  std::string out, err;
  runner(const std::string &dir, const std::vector<std::string> &args, rlim_t fsize = 0)
  {
    out = dir + "/stdout";
    err = dir + "/stderr";
    std::vector<std::string> argv = {KES_HEADLESS_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::fflush(stdout);
    pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
        _exit(126);
      if (fsize) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit l;
        getrlimit(RLIMIT_FSIZE, &l);
        l.rlim_cur = fsize;
        setrlimit(RLIMIT_FSIZE, &l);
      }
      std::vector<char *> v;
      for (auto &a : argv)
        v.push_back(a.data());
      v.push_back(nullptr);
      setenv("KES_AUDIO_DEVICE", "null", 1);
      execv(v[0], v.data());
      _exit(127);
    }
  }
  std::string text(const std::string &path) const { return read_text(path); }
  // Waits up to 20 s for standard output to hold what.
  bool wait_out(const std::string &what) const
  {
    for (int i = 0; i < 2000; i++) {
      if (text(out).find(what) != std::string::npos)
        return true;
      usleep(10000);
    }
    return false;
  }
  // Exit status, 128 + the signal when killed by one; -1 after 20 s.
  int wait()
  {
    for (int i = 0; i < 2000; i++) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      usleep(10000);
    }
    return -1;
  }
  ~runner()
  {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};
