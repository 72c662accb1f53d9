// Helpers shared by the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Path of an assembled test cartridge or Z80 program in the build tree,
// e.g. cart_path("welcome.bin").
std::string cart_path(const std::string &name);

// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string &path);

// Writes a file; false on failure.
bool write_file(const std::string &path, const std::vector<uint8_t> &data);

// A fresh empty directory for the test's files; removed by the caller.
std::string temp_dir(void);

// Captures everything written to standard output (fd 1) between begin and end.
class stdout_capture {
public:
  stdout_capture();
  ~stdout_capture();
  std::string end();

private:
  int saved_fd;
  std::string path;
  bool done = false;
};

// A fresh 68000 for run-loop tests: registers cleared, supervisor mode with
// interrupts masked, A7 = sstack, the user stack at 0xFF0100, nothing pending
// or stopped, not frozen, and cpu68k_clocks set to clocks.
constexpr uint32_t TEST_SSTACK = 0xFF8000;
constexpr uint32_t TEST_USTACK = 0xFF0100;
void test_fresh68k(uint32_t clocks = 0);

// Big-endian reads of 68000 memory images.
inline uint16_t be16(const uint8_t *p) { return (uint16_t)((p[0] << 8) | p[1]); }
inline uint32_t be32(const uint8_t *p) { return ((uint32_t)be16(p) << 16) | be16(p + 2); }
