// Conditions and program flow of opcode lines 5, 6, A and F: Bcc/BRA/BSR,
// DBcc/DBRA, Scc/SF and the line-A and line-F traps, as assembled 68000
// routines through the run loop (cartridge and work RAM) and, for single
// instructions, through both handler variants directly.
#include "ops5f_harness.h"

using namespace ops5f;

namespace {

const char *const cc_names[16] = {"t", "f", "hi", "ls", "cc", "cs", "ne", "eq",
                                  "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

class Flow : public ::testing::Test {
protected:
  machine m;
  std::vector<std::string> names;  // routine names of generated cases
  void SetUp() override { ASSERT_TRUE(m.load("ops5f_flow.bin")); }

  // Cases built in a loop name their routines here (stable storage).
  void run_named(std::vector<test_case> &cases)
  {
    for (size_t i = 0; i < cases.size(); i++)
      cases[i].routine = names[i].c_str();
    m.run_all(cases);
  }
};

// Every condition with every combination of X N Z V C, both lengths; X
// never matters.
TEST_F(Flow, ConditionalBranches)
{
  std::vector<test_case> cases;
  for (int cc = 0; cc < 16; cc++) {
    if (cc == 1)
      continue;  // condition F is BSR's encoding
    for (const char *len : {"_s", "_w"})
      for (uint32_t ccr = 0; ccr < 32; ccr++) {
        names.push_back(std::string("b") + cc_names[cc] + len);
        cases.push_back(loop_only({nullptr, {}, ccr, {{A6, cond_holds(cc, ccr) ? 2u : 1u}}, ccr}));
      }
  }
  run_named(cases);
}

// Short branch with the displacement byte 0xFF: the target is the
// instruction's address + 1; the byte 0 is the word form, whose word 0
// targets address + 2; not taken they step 2 and 4 bytes.
TEST_F(Flow, BranchDisplacementEdges)
{
  const routine ff = m.routines.at("beq_ff"), w0 = m.routines.at("beq_w0");
  struct {
    routine rt;
    uint32_t ccr, pc;
  } cases[] = {
      {ff, Z, ff.start + 1}, {ff, 0, ff.start + 2}, {w0, Z, w0.start + 2}, {w0, N | V | C, w0.start + 4}};
  for (auto &c : cases)
    for (int variant = 0; variant < 2; variant++) {
      m.prepare({"", {}, c.ccr, {}, c.ccr}, c.rt.start);
      m.step_direct(c.rt.start, variant);
      EXPECT_EQ(regs.pc, c.pc) << std::hex << "branch at 0x" << c.rt.start << " ccr 0x" << c.ccr;
      EXPECT_EQ(regs.sr, SR_BASE | c.ccr);
    }
  // BRA.B with displacement 0xFE (each routine's closing branch) targets itself
  const routine bt = m.routines.at("bt_s");
  m.prepare({"", {}, 0, {}, 0}, bt.end);
  m.step_direct(bt.end, 0);
  EXPECT_EQ(regs.pc, bt.end);
}

TEST_F(Flow, BranchToSubroutine)
{
  m.run_all({
      {"bsr_s", {}, X | Z, {{A7, 0x00FFFDFC}}, X | Z, {}, {}, 0, {{0xFFFDFC, 2}}},
      {"bsr_w", {}, N, {{A7, 0x00FFFDFC}}, N, {}, {}, 0, {{0xFFFDFC, 4}}},
      // the return address lands in the last four bytes of the work RAM
      {"bsr_s", {{A7, 0x00FF0000}}, 0, {{A7, 0x00FEFFFC}}, 0, {}, {}, 0, {{0xFFFFFC, 2}}},
      // A7 = 0 wraps; only the low 24 bits of the address count
      {"bsr_w", {{A7, 0}}, 0, {{A7, 0xFFFFFFFC}}, 0, {}, {}, 0, {{0xFFFFFC, 4}}},
  });
}

// DBcc: a holding condition falls through without counting; otherwise the
// low word counts down and the branch is taken unless it became 0xFFFF.
TEST_F(Flow, DecrementAndBranch)
{
  std::vector<test_case> cases;
  for (int cc = 0; cc < 16; cc++)
    for (uint32_t ccr : {0u, C, V, Z, N, N | V, Z | C, X | N | Z | V | C, X})
      for (uint32_t d0 : {0x12340000u, 0x12340001u, 0xABCD0005u, 0x0000FFFFu}) {
        uint32_t out = d0, a6 = 1;
        if (!cond_holds(cc, ccr)) {
          out = (d0 & 0xFFFF0000u) | ((d0 - 1) & 0xFFFFu);
          a6 = (out & 0xFFFF) == 0xFFFF ? 1 : 2;
        }
        names.push_back(std::string("db") + cc_names[cc]);
        cases.push_back(loop_only({nullptr, {{D0, d0}}, ccr, {{D0, out}, {A6, a6}}, ccr}));
      }
  run_named(cases);
  m.run_all({
      loop_only({"dbra_self", {{D0, 0x00120003}}, Z, {{D0, 0x0012FFFF}}, Z}),
      {"dbra_self", {{D0, 0x00120000}}, 0, {{D0, 0x0012FFFF}}, 0},
  });
}

TEST_F(Flow, SetOnCondition)
{
  std::vector<test_case> cases;
  for (int cc = 0; cc < 16; cc++)
    for (uint32_t ccr = 0; ccr < 32; ccr++) {
      names.push_back(std::string("s") + cc_names[cc] + "_d0");
      cases.push_back({nullptr, {{D0, 0x12345678}}, ccr, {{D0, cond_holds(cc, ccr) ? 0x123456FFu : 0x12345600u}}, ccr});
    }
  run_named(cases);
}

TEST_F(Flow, SetOnConditionMemory)
{
  m.run_all({
      // byte steps through A7 are 2, through A0 1; the byte is written, not read
      {"st_a7m", {{A7, 0x00FF0102}}, 0, {{A7, 0x00FF0100}}, 0, {}, {{0xFF0100, {0xFF}}}},
      {"sf_a7p", {{A7, 0x00FF0100}}, X | N | Z | V | C, {{A7, 0x00FF0102}}, X | N | Z | V | C,
       {{0xFF0100, {0x55, 0x66}}}, {{0xFF0100, {0x00}}}},
      {"st_a0m", {{A0, 0x00FF0102}}, 0, {{A0, 0x00FF0101}}, 0, {}, {{0xFF0101, {0xFF}}}},
      {"sf_a0p", {{A0, 0x00FF0100}}, 0, {{A0, 0x00FF0101}}, 0, {{0xFF0100, {0x55, 0x66}}}, {{0xFF0100, {0x00}}}},
      {"st_ind", {{A0, 0xFFFF0104}}, 0, {}, 0, {}, {{0xFF0104, {0xFF}}}},
      {"sne_disp", {{A0, 0x00FF0100}}, 0, {}, 0, {{0xFF0103, {0x12}}}, {{0xFF0103, {0xFF}}}},
      {"sne_disp", {{A0, 0x00FF0100}}, Z, {}, Z, {{0xFF0103, {0x12}}}, {{0xFF0103, {0x00}}}},
      {"shi_idx", {{A0, 0x00FF0100}, {D1, 0x00050011}}, 0, {}, 0, {}, {{0xFF0110, {0xFF}}}},
      {"shi_idx", {{A0, 0x00FF0100}, {D1, 0x00050011}}, C, {}, C, {{0xFF0110, {0x34}}}, {{0xFF0110, {0x00}}}},
      // (xxx).W 0x8000 is 0xFFFF8000, work RAM offset 0x8000
      {"seq_absw", {}, Z, {}, Z, {}, {{0xFF8000, {0xFF}}}},
      {"st_absl", {}, 0, {}, 0, {}, {{0xFF0200, {0xFF}}}},
      {"sf_absl", {}, 0, {}, 0, {{0xFF0200, {0xAA}}}, {{0xFF0200, {0x00}}}},
  });
}

// Line A and line F push the instruction's own address and sr and continue
// at vectors 10 and 11.
TEST_F(Flow, LineTraps)
{
  m.run_all({
      {"linea", {}, X | C, {{A7, 0x00FFFDFA}}, X | C, {}, {{0xFFFDFA, {0x27, 0x11}}}, 10, {{0xFFFDFC, 0}}},
      {"linea_fff", {}, 0, {{A7, 0x00FFFDFA}}, 0, {}, {{0xFFFDFA, {0x27, 0x00}}}, 10, {{0xFFFDFC, 0}}},
      {"linef", {}, N | Z, {{A7, 0x00FFFDFA}}, N | Z, {}, {{0xFFFDFA, {0x27, 0x0C}}}, 11, {{0xFFFDFC, 0}}},
  });
  // from user mode: the stacks are exchanged first and the frame holds the
  // user-mode sr
  test_case user{"linea", {{A7, 0x00FFF800}}, V, {{A7, USP - 6}}, V, {}, {{USP - 6, {0x00, 0x02}}}, 10,
                 {{USP - 4, 0}}};
  user.sr_in_base = 0x0000;
  user.sr_out_base = 0x2000;
  user.sp_out = 0x00FFF800;
  m.run_all({user});
}

} // namespace
