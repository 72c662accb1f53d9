/*
 * Locates cartridges, moves whole files in and out of memory, captures standard output and resets
 * the 68000 for tests. A capture points fd 1 at a temporary file; ending it restores fd 1 and
 * reads that file back through read_file. The 68000 reset overwrites the core's global registers
 * and clock directly.
 */
#include "testutil.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>

#include "cpu68k.h"
#include "reg68k.h"

std::string cart_path(const std::string &name)
{
  return std::string(KES_CARTS_DIR) + "/" + name;
}

std::vector<uint8_t> read_file(const std::string &path)
{
  std::vector<uint8_t> out;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
    out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &data)
{
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // The close runs even after a short write, and its result counts because buffered bytes may fail
  // only when flushed here.
  return std::fclose(f) == 0 && ok;
}

std::string temp_dir(void)
{
  char tmpl[] = "/tmp/kes-test-XXXXXX";
  char *d = mkdtemp(tmpl);
  return d ? std::string(d) : std::string("/tmp");
}

stdout_capture::stdout_capture()
{
  std::fflush(stdout);
  char tmpl[] = "/tmp/kes-stdout-XXXXXX";
  int fd = mkstemp(tmpl);
  path = tmpl;
  saved_fd = dup(1);
  dup2(fd, 1);
  close(fd);
}

std::string stdout_capture::end()
{
  // The destructor also calls this, so a second call must not restore fd 1 again.
  if (done)
    return {};
  done = true;
  // Buffered text must reach the temporary file before fd 1 is switched back.
  std::fflush(stdout);
  dup2(saved_fd, 1);
  close(saved_fd);
  std::vector<uint8_t> data = read_file(path);
  unlink(path.c_str());
  return std::string(data.begin(), data.end());
}

stdout_capture::~stdout_capture()
{
  end();
}

void test_fresh68k(uint32_t clocks)
{
  std::memset(regs.regs, 0, sizeof regs.regs);
  regs.regs[15] = TEST_SSTACK;
  regs.sp = TEST_USTACK;
  regs.sr = 0x2700;
  regs.pending = 0;
  regs.stop = 0;
  cpu68k_frozen = 0;
  cpu68k_clocks = clocks;
}
