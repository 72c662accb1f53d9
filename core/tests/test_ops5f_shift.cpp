// Shifts and rotates of opcode line E, run as assembled 68000 routines
// through the run loop (from the cartridge and from work RAM) and through
// both handler variants directly: the edge cases one by one, then a sweep
// of every operation, size and count form against a one-bit-at-a-time
// model of the instructions.
#include "ops5f_harness.h"

using namespace ops5f;

namespace {

class Shift : public ::testing::Test {
protected:
  machine m;
  void SetUp() override { ASSERT_TRUE(m.load("ops5f_shift.bin")); }
};

TEST_F(Shift, ArithmeticLeft)
{
  m.run_all({
      {"asl_b_q1", {{D0, 0x40}}, 0, {{D0, 0x80}}, N | V},
      {"asl_w_r", {{D0, 0xC000}, {D1, 2}}, 0, {{D0, 0}}, X | Z | V | C},
      {"asl_w_r", {{D0, 0xE000}, {D1, 2}}, 0, {{D0, 0x8000}}, X | N | C},
      {"asl_b_q8", {{D0, 0x01}}, 0, {{D0, 0}}, X | Z | V | C},
      {"asl_b_q8", {{D0, 0}}, X, {{D0, 0}}, Z},
      {"asl_b_r", {{D0, 0x80}, {D1, 9}}, X, {{D0, 0}}, Z | V},
      {"asl_l_r", {{D0, 0x40000000}, {D1, 1}}, 0, {{D0, 0x80000000}}, N | V},
      {"asl_l_r", {{D0, 0xFFFFFFFF}, {D1, 31}}, 0, {{D0, 0x80000000}}, X | N | C},
      {"asl_l_r", {{D0, 1}, {D1, 32}}, 0, {{D0, 0}}, X | Z | V | C},
      // the count register is read before the result is written
      {"asl_l_same", {{D1, 3}}, 0, {{D1, 24}}, 0},
  });
}

TEST_F(Shift, LogicalAndArithmeticRight)
{
  m.run_all({
      {"lsr_b_q8", {{D0, 0x80}}, 0, {{D0, 0}}, X | Z | C},
      {"lsr_l_r", {{D0, 0xFFFFFFFF}, {D1, 33}}, X | C, {{D0, 0}}, Z},
      {"lsl_l_r", {{D0, 1}, {D1, 32}}, 0, {{D0, 0}}, X | Z | C},
      {"lsl_l_r", {{D0, 1}, {D1, 33}}, X, {{D0, 0}}, Z},
      {"asr_w_r", {{D0, 0x8000}, {D1, 20}}, 0, {{D0, 0xFFFF}}, X | N | C},
      {"asr_w_r", {{D0, 0x7FFF}, {D1, 20}}, X | C, {{D0, 0}}, Z},
      {"asr_b_q1", {{D0, 0x81}}, 0, {{D0, 0xC0}}, X | N | C},
      // bits above the operand stay
      {"lsr_b_q1", {{D0, 0x12345681}}, 0, {{D0, 0x12345640}}, X | C},
      {"lsr_w_q5", {{D0, 0xABCD8010}}, 0, {{D0, 0xABCD0400}}, X | C},
  });
}

TEST_F(Shift, Rotates)
{
  m.run_all({
      {"rol_b_q8", {{D0, 0x81}}, 0, {{D0, 0x81}}, N | C},
      {"rol_b_q8", {{D0, 0x81}}, X, {{D0, 0x81}}, X | N | C},
      {"ror_w_q1", {{D0, 1}}, 0, {{D0, 0x8000}}, N | C},
      {"ror_w_q1", {{D0, 1}}, X, {{D0, 0x8000}}, X | N | C},
      {"rol_l_r", {{D0, 0x80000001}, {D1, 63}}, 0, {{D0, 0xC0000000}}, N},
      {"ror_l_r", {{D0, 0x00000003}, {D1, 32}}, X | Z | V, {{D0, 3}}, X},
      {"roxl_b_r", {{D0, 0x5A}, {D1, 9}}, X, {}, X | C},
      {"roxr_w_q1", {{D0, 1}}, X, {{D0, 0x8000}}, X | N | C},
      {"roxl_l_r", {{D0, 0x80000000}, {D1, 1}}, 0, {{D0, 0}}, X | Z | C},
      {"roxl_l_r", {{D0, 0x80000000}, {D1, 33}}, X, {}, X | N | C},
      {"roxr_l_r", {{D0, 0}, {D1, 32}}, X, {{D0, 1}}, 0},
      {"roxr_l_r", {{D0, 0x00000001}, {D1, 63}}, 0, {{D0, 0x00000008}}, 0},
      {"roxr_w_same", {{D1, 0x0000000C}}, X, {{D1, 0x00000190}}, 0},
      // 17 places through X give back the word and X
      {"roxr_w_r", {{D0, 0x1234ABCD}, {D1, 17}}, X, {}, X | N | C},
  });
}

// A count of 0 (Dx AND 63, here 64 and 0x100 as well): the operand stays,
// C and V clear, X kept; ROXL and ROXR copy X into C.
TEST_F(Shift, CountZero)
{
  std::vector<std::string> names;
  std::vector<test_case> cases;
  for (const char *op : {"asl", "asr", "lsl", "lsr", "rol", "ror", "roxl", "roxr"})
    for (uint32_t count : {0u, 64u, 0x100u})
      for (uint32_t x : {0u, X}) {
        const bool rox = op[2] == 'x';
        names.push_back(std::string(op) + "_w_r");
        cases.push_back({nullptr, {{D0, 0x12348001}, {D1, count}}, x | V | C, {}, x | N | (rox && x ? C : 0)});
      }
  for (size_t i = 0; i < cases.size(); i++)
    cases[i].routine = names[i].c_str();
  m.run_all(cases);
}

TEST_F(Shift, MemoryForms)
{
  m.run_all({
      {"asl_m_ind", {{A0, 0x00FF0100}}, 0, {}, X | V | C, {{0xFF0100, {0x80, 0x01}}}, {{0xFF0100, {0x00, 0x02}}}},
      {"asl_m_ind", {{A0, 0x00FF0100}}, 0, {}, N | V, {{0xFF0100, {0x40, 0x00}}}, {{0xFF0100, {0x80, 0x00}}}},
      {"lsl_m_ind", {{A0, 0x00FF0100}}, 0, {}, X | Z | C, {{0xFF0100, {0x80, 0x00}}}, {{0xFF0100, {0, 0}}}},
      {"asr_m_pi", {{A0, 0x00FF0100}}, 0, {{A0, 0x00FF0102}}, X | N | C, {{0xFF0100, {0x80, 0x01}}},
       {{0xFF0100, {0xC0, 0x00}}}},
      {"lsr_m_pd", {{A0, 0x00FF0102}}, 0, {{A0, 0x00FF0100}}, X | C, {{0xFF0100, {0x80, 0x01}}},
       {{0xFF0100, {0x40, 0x00}}}},
      {"rol_m_disp", {{A0, 0x00FF00FA}}, X, {}, X | N | C, {{0xFF0100, {0xFF, 0xFF}}}},
      {"ror_m_idx", {{A0, 0x00FF0100}, {D1, 0x00010004}}, 0, {}, N | C, {{0xFF0100, {0x00, 0x01}}},
       {{0xFF0100, {0x80, 0x00}}}},
      {"roxl_m_absw", {}, X, {}, 0, {{0xFF8200, {0x00, 0x00}}}, {{0xFF8200, {0x00, 0x01}}}},
      {"roxr_m_absl", {}, X, {}, X | N | C, {{0xFF0300, {0x00, 0x01}}}, {{0xFF0300, {0x80, 0x00}}}},
      {"roxr_m_pi", {{A0, 0x00FF0100}}, 0, {{A0, 0x00FF0102}}, Z, {{0xFF0100, {0x00, 0x00}}}},
      // an odd address is used as it is
      {"asl_m_ind", {{A0, 0x00FF0101}}, 0, {}, 0, {{0xFF0101, {0x01, 0x01}}}, {{0xFF0101, {0x02, 0x02}}}},
  });
}

// ---- the sweep -----------------------------------------------------------------

// One instruction worked out one bit at a time; returns the result and the
// X N Z V C bits (ROL and ROR: X as it was).
uint32_t model(const std::string &op, int width, uint32_t v, unsigned count, uint32_t ccr_in, uint32_t &ccr)
{
  const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  const uint32_t msb = 1u << (width - 1);
  v &= mask;
  bool x = ccr_in & X, c = false, ovf = false;
  if (op == "roxl" || op == "roxr")
    c = x;
  for (unsigned i = 0; i < count; i++) {
    const bool top = v & msb, low = v & 1;
    bool out;
    if (op == "asl" || op == "lsl") {
      out = top;
      v = (v << 1) & mask;
      if (op == "asl" && (bool)(v & msb) != top)
        ovf = true;
    } else if (op == "asr") {
      out = low;
      v = (v >> 1) | (top ? msb : 0);
    } else if (op == "lsr") {
      out = low;
      v >>= 1;
    } else if (op == "rol") {
      out = top;
      v = ((v << 1) | (top ? 1 : 0)) & mask;
    } else if (op == "ror") {
      out = low;
      v = (v >> 1) | (low ? msb : 0);
    } else if (op == "roxl") {
      out = top;
      v = ((v << 1) | (x ? 1 : 0)) & mask;
    } else {
      out = low;
      v = (v >> 1) | (x ? msb : 0);
    }
    c = out;
    if (op != "rol" && op != "ror")
      x = out;
  }
  ccr = (x ? X : 0) | (c ? C : 0) | (ovf ? V : 0) | ((v & msb) ? N : 0) | (v == 0 ? Z : 0);
  return v;
}

struct form {
  const char *suffix;
  int fixed_count;  // -1: the count comes from D1
};

TEST_F(Shift, SweepAgainstModel)
{
  const std::vector<uint32_t> values = {0x00000000, 0x00000001, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFF,
                                        0xC0000081, 0x40008040, 0xA5C3E17E, 0x00018000, 0x0000007F};
  const std::vector<uint32_t> counts = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64 + 5, 0xFFFFFFC1};
  const form forms[] = {{"r", -1}, {"q1", 1}, {"q5", 5}, {"q8", 8}};
  std::vector<std::string> names;
  std::vector<test_case> cases;
  for (const char *op : {"asl", "asr", "lsl", "lsr", "rol", "ror", "roxl", "roxr"})
    for (const char sz : {'b', 'w', 'l'}) {
      const int width = sz == 'b' ? 8 : sz == 'w' ? 16 : 32;
      const uint32_t keep = width == 32 ? 0 : ~((1u << width) - 1);
      for (const form &f : forms)
        for (uint32_t value : values)
          for (uint32_t x : {0u, X}) {
            const std::vector<uint32_t> cs = f.fixed_count < 0 ? counts : std::vector<uint32_t>{0};
            for (uint32_t count : cs) {
              const unsigned c = f.fixed_count < 0 ? (count & 63) : (unsigned)f.fixed_count;
              // N, Z, V and C before play no part
              const uint32_t ccr_in = x | (value & 3 ? V | N : Z | C);
              uint32_t ccr_out;
              const uint32_t r = model(op, width, value, c, ccr_in, ccr_out);
              names.push_back(std::string(op) + "_" + sz + "_" + f.suffix);
              std::vector<regval> in = {{D0, value}};
              if (f.fixed_count < 0)
                in.push_back({D1, count});
              cases.push_back({nullptr, in, ccr_in, {{D0, (value & keep) | r}}, ccr_out});
            }
          }
    }
  for (size_t i = 0; i < cases.size(); i++)
    cases[i].routine = names[i].c_str();
  m.run_all(cases);
}

} // namespace
