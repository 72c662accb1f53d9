// Build-time generator of the 68000 pattern table and its handlers.
//
// The description below lists the instruction set family by family, in the
// table's order; every row's mask, match, length and clock count is worked
// out from the family's rule. The generator writes, into the directory given
// as its argument:
//   iibrows.h      struct Row<n> for every pattern (the handlers' constants)
//   opdecls.h      declarations of every cpu_op_<n>a / cpu_op_<n>b
//   iibs_table.cpp iibs, iibs_num and cpu68k_funcindex
//   ops_line<X>.cpp  the handlers of opcode line X (0-F), one line each
// Each file holds the windowed build's table and, under KES_SVGA, the
// console build's (which lacks BTST Dn,#imm, numbers every later pattern one
// lower, and lists only X, Z and C as set by ABCD, SBCD and NBCD).
//
// Flags used, beyond the plain read sets: a flag that a handler may leave
// unchanged although it is in its set must be listed as used, or the
// block builder's liveness pass lets an earlier instruction skip it. So the
// register-count ASL/ASR/LSL/LSR rows (count 0 keeps X) use X, DIVU and DIVS
// (overflow keeps Z, a zero divisor keeps every flag and pushes sr) use all
// five, and CHK (a passing check keeps N) uses N.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum Kind {
  DN, AN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX,
  IMMB, IMMW, IMML, FIXED, QUICK3, QUICK4, QUICK8, QUICK8S, IGNORE12, NONE,
  IMM = 100 // placeholder in kind lists: the immediate of the row's size
};
const char *kind_names[] = {
  "opkind_dn", "opkind_an", "opkind_ind", "opkind_postinc", "opkind_predec",
  "opkind_disp", "opkind_index", "opkind_absw", "opkind_absl", "opkind_pcdisp",
  "opkind_pcindex", "opkind_immb", "opkind_immw", "opkind_imml", "opkind_fixed",
  "opkind_quick3", "opkind_quick4", "opkind_quick8", "opkind_quick8s",
  "opkind_ignore12", "opkind_none"};

enum { B = 1, W = 2, L = 3 };
enum { FX = 1, FN = 2, FZ = 4, FV = 8, FC = 16, NZVC = 30, XNZVC = 31, ALL = 31 };

const char *mnem_names[] = {
  "ILLEGAL", "OR", "ORSR", "AND", "ANDSR", "EOR", "EORSR", "SUB", "SUBA", "SUBX",
  "ADD", "ADDA", "ADDX", "MULU", "MULS", "CMP", "CMPA", "BTST", "BCHG", "BCLR",
  "BSET", "MOVE", "MOVEA", "MOVEPMR", "MOVEPRM", "MOVEFSR", "MOVETSR", "MOVEMRM",
  "MOVEMMR", "MOVETUSP", "MOVEFUSP", "NEG", "NEGX", "CLR", "NOT", "ABCD", "SBCD",
  "NBCD", "SWAP", "PEA", "LEA", "EXT", "EXG", "TST", "TAS", "CHK", "TRAPV", "TRAP",
  "RESET", "NOP", "STOP", "LINK", "UNLK", "RTE", "RTS", "RTR", "JSR", "JMP", "Scc",
  "SF", "DBcc", "DBRA", "Bcc", "BSR", "DIVU", "DIVS", "ASR", "LSR", "ROXR", "ROR",
  "ASL", "LSL", "ROXL", "ROL", "LINE10", "LINE15"};
enum Mn {
  ILLEGAL, OR, ORSR, AND, ANDSR, EOR, EORSR, SUB, SUBA, SUBX, ADD, ADDA, ADDX, MULU,
  MULS, CMP, CMPA, BTST, BCHG, BCLR, BSET, MOVE, MOVEA, MOVEPMR, MOVEPRM, MOVEFSR,
  MOVETSR, MOVEMRM, MOVEMMR, MOVETUSP, MOVEFUSP, NEG, NEGX, CLR, NOT, ABCD, SBCD,
  NBCD, SWAP, PEA, LEA, EXT, EXG, TST, TAS, CHK, TRAPV, TRAP, RESET, NOP, STOP,
  LINK, UNLK, RTE, RTS, RTR, JSR, JMP, Scc, SF, DBcc, DBRA, Bcc, BSR, DIVU, DIVS,
  ASR, LSR, ROXR, ROR, ASL, LSL, ROXL, ROL, LINE10, LINE15, MNEM_COUNT
};

struct Row {
  int mnem = ILLEGAL;
  std::string sem;       // semantics template, without the op_ prefix
  uint16_t match = 0;
  int size = 0;
  int skind = NONE, dkind = NONE;
  int sshift = 0, dshift = 0;
  uint32_t fixed = 0;
  int cond = 0;
  int used = 0, set = 0;
  bool priv = false, ends = false, nonzero = false;
  int words = 1, clocks = 0;
  int set_console = -1;  // flags set in the console build, where different
  bool windowed_only = false;
  // derived
  uint16_t mask = 0;
};

std::vector<Row> rows;

int field_width(int k)
{
  if (k <= INDEX || k == QUICK3)
    return 3;
  if (k == QUICK4)
    return 4;
  if (k == QUICK8 || k == QUICK8S)
    return 8;
  if (k == IGNORE12)
    return 12;
  return 0;
}
int ext_words(int k)
{
  switch (k) {
  case DISP: case INDEX: case ABSW: case PCDISP: case PCINDEX: case IMMB: case IMMW:
    return 1;
  case ABSL: case IMML:
    return 2;
  default:
    return 0;
  }
}
int imm_of(int size) { return size == B ? IMMB : size == W ? IMMW : IMML; }
int resolve(int k, int size) { return k == IMM ? imm_of(size) : k; }

// 68000 mode/register bits of an effective address (register 0 where the
// kind has a register field).
int ea_bits(int k)
{
  switch (k) {
  case DN: return 0x00;
  case AN: return 0x08;
  case IND: return 0x10;
  case POSTINC: return 0x18;
  case PREDEC: return 0x20;
  case DISP: return 0x28;
  case INDEX: return 0x30;
  case ABSW: return 0x38;
  case ABSL: return 0x39;
  case PCDISP: return 0x3A;
  case PCINDEX: return 0x3B;
  case IMMB: case IMMW: case IMML: return 0x3C;
  }
  std::fprintf(stderr, "gen68k: kind %d has no effective address\n", k);
  std::exit(1);
}

// Operand time of a memory kind (byte/word, long); 0 for the others.
int ea_time(int k, int size)
{
  const bool l = size == L;
  switch (k) {
  case IND: return l ? 8 : 4;
  case POSTINC: case PREDEC: return l ? 10 : 6;
  case DISP: case ABSW: case PCDISP: return l ? 12 : 8;
  case INDEX: case PCINDEX: return l ? 14 : 10;
  case ABSL: return l ? 16 : 12;
  default: return 0;
  }
}

const std::vector<int> DATA_ALT8 = {DN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL};
const std::vector<int> MEM_ALT7 = {IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL};
const std::vector<int> ALL12 = {DN, AN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX, IMM};
const std::vector<int> DATA11 = {DN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX, IMM};
const std::vector<int> CTRL7 = {IND, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX};
const int SIZES[] = {B, W, L};

// Adds a row; the length is 1 plus the operands' extension words unless given.
void add(Row r, int words = 0)
{
  r.words = words ? words : 1 + ext_words(r.skind) + ext_words(r.dkind);
  rows.push_back(r);
}

// Which operand's effective address fills opcode bits 0-5 of the match.
enum { EA_NONE, EA_SRC, EA_DST };

Row rw(int mnem, const char *sem, int base, int size, int skind, int sshift, int dkind, int dshift,
       int used, int set, int ea)
{
  Row r;
  r.mnem = mnem;
  r.sem = sem;
  r.size = size;
  r.skind = skind;
  r.sshift = sshift;
  r.dkind = dkind;
  r.dshift = dshift;
  r.used = used;
  r.set = set;
  r.match = (uint16_t)base;
  if (ea == EA_SRC)
    r.match |= (uint16_t)ea_bits(skind);
  else if (ea == EA_DST)
    r.match |= (uint16_t)ea_bits(dkind);
  return r;
}

// ---- the instruction set, in table order -----------------------------------

// Immediate operations of line 0 (ORI, ANDI, SUBI, ADDI, EORI, CMPI).
void imm_ops(int mnem, const char *sem, int base, int set, bool cmpi)
{
  for (int s : SIZES)
    for (int d : DATA_ALT8) {
      Row r = rw(mnem, sem, base | ((s - 1) << 6), s, imm_of(s), 0, d, 0, 0, set, EA_DST);
      if (d == DN)
        r.clocks = cmpi ? (s == L ? 14 : 8) : (s == L ? 16 : 8);
      else
        r.clocks = (cmpi ? (s == L ? 20 : 16) : (s == L ? 12 : 20)) + ea_time(d, s);
      add(r);
    }
}

// ORI/ANDI/EORI to CCR (byte) and SR (word).
void sr_ops(int mnem, const char *sem, int base)
{
  Row c = rw(mnem, (std::string(sem) + "toccr").c_str(), base | 0x3C, B, IMMB, 0, NONE, 0, ALL, 0, EA_NONE);
  c.clocks = 20;
  add(c);
  Row s = rw(mnem, (std::string(sem) + "tosr").c_str(), base | 0x7C, W, IMMW, 0, NONE, 0, ALL, 0, EA_NONE);
  s.clocks = 20;
  s.priv = s.ends = true;
  add(s);
}

const int BITOPS[] = {BTST, BCHG, BCLR, BSET};
const char *BITSEM[] = {"btst", "bchg", "bclr", "bset"};

void static_bitops()
{
  for (int op = 0; op < 4; op++) {
    std::vector<int> kinds = MEM_ALT7;
    if (op == 0)
      kinds.insert(kinds.end(), {PCDISP, PCINDEX});
    for (int d : kinds) {
      Row r = rw(BITOPS[op], BITSEM[op], 0x0800 | (op << 6), B, IMMB, 0, d, 0, 0, FZ, EA_DST);
      r.clocks = op == 0 ? 12 : 16;
      add(r);
    }
  }
  for (int op = 0; op < 4; op++) {
    Row r = rw(BITOPS[op], BITSEM[op], 0x0800 | (op << 6), L, IMMB, 0, DN, 0, 0, FZ, EA_DST);
    r.clocks = op == 0 ? 10 : 14;
    add(r);
  }
}

void dynamic_bitops()
{
  for (int op = 0; op < 4; op++) {
    std::vector<int> kinds = MEM_ALT7;
    if (op == 0)
      kinds.insert(kinds.end(), {PCDISP, PCINDEX, IMMB});
    for (int d : kinds) {
      Row r = rw(BITOPS[op], BITSEM[op], 0x0100 | (op << 6), B, DN, 9, d, 0, 0, FZ, EA_DST);
      r.clocks = op == 0 ? 4 : 8;
      r.windowed_only = d == IMMB;
      add(r);
    }
  }
  for (int op = 0; op < 4; op++) {
    Row r = rw(BITOPS[op], BITSEM[op], 0x0100 | (op << 6), L, DN, 9, DN, 0, 0, FZ, EA_DST);
    r.clocks = op == 0 ? 6 : 10;
    add(r);
  }
}

void movep()
{
  Row r;
  r = rw(MOVEPMR, "movepmr", 0x0108, W, DISP, 0, DN, 9, 0, 0, EA_NONE); r.clocks = 16; add(r);
  r = rw(MOVEPMR, "movepmr", 0x0148, L, DISP, 0, DN, 9, 0, 0, EA_NONE); r.clocks = 24; add(r);
  r = rw(MOVEPRM, "moveprm", 0x0188, W, DN, 9, DISP, 0, 0, 0, EA_NONE); r.clocks = 16; add(r);
  r = rw(MOVEPRM, "moveprm", 0x01C8, L, DN, 9, DISP, 0, 0, 0, EA_NONE); r.clocks = 24; add(r);
}

void line0()
{
  imm_ops(OR, "ori", 0x0000, NZVC, false);
  sr_ops(ORSR, "ori", 0x0000);
  imm_ops(AND, "andi", 0x0200, NZVC, false);
  sr_ops(ANDSR, "andi", 0x0200);
  imm_ops(SUB, "subi", 0x0400, XNZVC, false);
  imm_ops(ADD, "addi", 0x0600, XNZVC, false);
  static_bitops();
  sr_ops(EORSR, "eori", 0x0A00);
  imm_ops(EOR, "eori", 0x0A00, NZVC, false);
  imm_ops(CMP, "cmpi", 0x0C00, NZVC, true);
  movep();
  dynamic_bitops();
}

// MOVE and MOVEA (lines 1-3).
int move_src_time(int k)
{
  switch (k) {
  case DN: case AN: return 0;
  case IND: case POSTINC: return 4;
  case PREDEC: return 6;
  case DISP: case ABSW: case PCDISP: return 8;
  case INDEX: case PCINDEX: return 10;
  case ABSL: return 12;
  default: return 4; // immediate
  }
}
int move_dst_time(int k)
{
  switch (k) {
  case DN: case AN: return 0;
  case IND: case POSTINC: case PREDEC: return 4;
  case DISP: case ABSW: return 8;
  case INDEX: return 10;
  default: return 12; // (xxx).L
  }
}
Row move_row(int mnem, const char *sem, int size, int code, int s, int d, int set)
{
  Row r;
  r.mnem = mnem;
  r.sem = sem;
  r.size = size;
  r.skind = s;
  r.sshift = 0;
  r.dkind = d;
  r.dshift = 9;
  r.set = set;
  const int sb = ea_bits(s), db = ea_bits(d);
  const int smode = sb >> 3, dmode = db >> 3;
  r.match = (uint16_t)((code << 12) | (dmode << 6) | (smode << 3));
  if (smode == 7)
    r.match |= (uint16_t)(sb & 7);
  if (dmode == 7)
    r.match |= (uint16_t)((db & 7) << 9);
  r.clocks = 4 + move_src_time(s) + move_dst_time(d);
  return r;
}
void moves(int size, int code)
{
  for (int si : ALL12)
    for (int d : DATA_ALT8)
      add(move_row(MOVE, "move", size, code, resolve(si, size), d, NZVC));
  if (size != B)
    for (int si : ALL12)
      add(move_row(size == L ? MOVE : MOVEA, "movea", size, code, resolve(si, size), AN, 0));
}

// Line 4.
void unary(int mnem, const char *sem, int base, int used, int set)
{
  for (int s : SIZES)
    for (int k : DATA_ALT8) {
      Row r = rw(mnem, sem, base | ((s - 1) << 6), s, k, 0, NONE, 0, used, set, EA_SRC);
      r.clocks = k == DN ? (s == L ? 6 : 4) : (s == L ? 12 : 8) + ea_time(k, s);
      add(r);
    }
}
void line4()
{
  unary(NEGX, "negx", 0x4000, FX | FZ, XNZVC);
  unary(CLR, "clr", 0x4200, NZVC, NZVC);
  unary(NEG, "neg", 0x4400, 0, XNZVC);
  unary(NOT, "not", 0x4600, 0, NZVC);
  for (int k : DATA_ALT8) {
    Row r = rw(MOVEFSR, "movefsr", 0x40C0, W, k, 0, NONE, 0, ALL, 0, EA_SRC);
    r.clocks = k == DN ? 6 : 8 + ea_time(k, W);
    add(r);
  }
  for (int k : DATA11) {
    Row r = rw(MOVETSR, "movetccr", 0x44C0, B, resolve(k, B), 0, NONE, 0, 0, ALL, EA_SRC);
    r.clocks = k == IMM ? 16 : 12 + ea_time(k, B);
    add(r);
  }
  for (int k : DATA11) {
    Row r = rw(MOVETSR, "movetsr", 0x46C0, W, resolve(k, W), 0, NONE, 0, 0, ALL, EA_SRC);
    r.clocks = k == IMM ? 16 : 12 + ea_time(k, W);
    r.priv = r.ends = true;
    add(r);
  }
  for (int k : DATA_ALT8) {
    Row r = rw(NBCD, "nbcd", 0x4800, B, k, 0, NONE, 0, FX | FZ, XNZVC, EA_SRC);
    r.clocks = k == DN ? 6 : 8 + ea_time(k, B);
    r.set_console = FX | FZ | FC;
    add(r);
  }
  {
    Row r = rw(SWAP, "swap", 0x4840, L, DN, 0, NONE, 0, 0, NZVC, EA_SRC);
    r.clocks = 4;
    add(r);
  }
  const int pea_clocks[] = {12, 16, 20, 16, 20, 16, 20};
  for (size_t i = 0; i < CTRL7.size(); i++) {
    Row r = rw(PEA, "pea", 0x4840, L, CTRL7[i], 0, NONE, 0, 0, 0, EA_SRC);
    r.clocks = pea_clocks[i];
    add(r);
  }
  const std::vector<int> movem_store = {IND, PREDEC, DISP, INDEX, ABSW, ABSL};
  const std::vector<int> movem_load = {IND, POSTINC, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX};
  for (int s : {W, L}) {
    Row e = rw(EXT, "ext", s == W ? 0x4880 : 0x48C0, s, DN, 0, NONE, 0, 0, NZVC, EA_SRC);
    e.clocks = 4;
    add(e);
    for (int k : movem_store) {
      Row r = rw(MOVEMRM, "movemrm", s == W ? 0x4880 : 0x48C0, s, IMMW, 0, k, 0, 0, 0, EA_DST);
      r.clocks = 16;
      add(r);
    }
  }
  for (int s : SIZES)
    for (int k : DATA_ALT8) {
      Row r = rw(TST, "tst", 0x4A00 | ((s - 1) << 6), s, k, 0, NONE, 0, 0, NZVC, EA_SRC);
      r.clocks = 4 + ea_time(k, s);
      add(r);
    }
  for (int k : DATA_ALT8) {
    Row r = rw(TAS, "tas", 0x4AC0, B, k, 0, NONE, 0, 0, NZVC, EA_SRC);
    r.clocks = k == DN ? 4 : 10 + ea_time(k, B);
    add(r);
  }
  {
    Row r = rw(ILLEGAL, "illegal", 0x4AFC, 0, NONE, 0, NONE, 0, 0, 0, EA_NONE);
    r.clocks = 0;
    r.ends = true;
    add(r);
  }
  for (int s : {W, L})
    for (int k : movem_load) {
      Row r = rw(MOVEMMR, "movemmr", s == W ? 0x4C80 : 0x4CC0, s, IMMW, 0, k, 0, 0, 0, EA_DST);
      r.clocks = 20;
      add(r);
    }
  struct Simple {
    int mnem;
    const char *sem;
    int match, size, skind, dkind, used, set, clocks;
    bool priv, ends;
  };
  const Simple simple[] = {
    {TRAP, "trap", 0x4E40, 0, QUICK4, NONE, ALL, 0, 4, false, true},
    {LINK, "link", 0x4E50, W, IMMW, AN, 0, 0, 16, false, false},
    {UNLK, "unlk", 0x4E58, 0, AN, NONE, 0, 0, 12, false, false},
    {MOVETUSP, "movetusp", 0x4E60, L, AN, NONE, 0, 0, 4, false, true},
    {MOVEFUSP, "movefusp", 0x4E68, L, NONE, AN, 0, 0, 4, false, true},
    {RESET, "reset", 0x4E70, 0, NONE, NONE, 0, 0, 132, true, true},
    {NOP, "nop", 0x4E71, 0, NONE, NONE, 0, 0, 4, false, false},
    {STOP, "stop", 0x4E72, 0, IMMW, NONE, 0, ALL, 4, true, true},
    {RTE, "rte", 0x4E73, 0, NONE, NONE, 0, ALL, 20, true, true},
    {RTS, "rts", 0x4E75, 0, NONE, NONE, 0, 0, 20, false, true},
    {TRAPV, "trapv", 0x4E76, 0, NONE, NONE, FV, 0, 4, false, true},
    {RTR, "rtr", 0x4E77, 0, NONE, NONE, 0, ALL, 20, false, true},
  };
  for (const Simple &s : simple) {
    Row r;
    r.mnem = s.mnem;
    r.sem = s.sem;
    r.match = (uint16_t)s.match;
    r.size = s.size;
    r.skind = s.skind;
    r.dkind = s.dkind;
    r.used = s.used;
    r.set = s.set;
    r.clocks = s.clocks;
    r.priv = s.priv;
    r.ends = s.ends;
    add(r);
  }
  const int jsr_clocks[] = {16, 18, 22, 18, 20, 18, 22};
  const int jmp_clocks[] = {8, 10, 14, 10, 12, 10, 14};
  for (size_t i = 0; i < CTRL7.size(); i++) {
    Row r = rw(JSR, "jsr", 0x4E80, 0, CTRL7[i], 0, NONE, 0, 0, 0, EA_SRC);
    r.clocks = jsr_clocks[i];
    r.ends = true;
    add(r);
  }
  for (size_t i = 0; i < CTRL7.size(); i++) {
    Row r = rw(JMP, "jmp", 0x4EC0, 0, CTRL7[i], 0, NONE, 0, 0, 0, EA_SRC);
    r.clocks = jmp_clocks[i];
    r.ends = true;
    add(r);
  }
  for (int k : DATA11) {
    Row r = rw(CHK, "chk", 0x4180, W, resolve(k, W), 0, DN, 9, FN, FN, EA_SRC);
    r.clocks = k == IMM ? 14 : 10 + ea_time(k, W);
    r.ends = true;
    add(r);
  }
  const int lea_clocks[] = {4, 8, 12, 8, 12, 8, 12};
  for (size_t i = 0; i < CTRL7.size(); i++) {
    Row r = rw(LEA, "lea", 0x41C0, L, CTRL7[i], 0, AN, 9, 0, 0, EA_SRC);
    r.clocks = lea_clocks[i];
    add(r);
  }
}

// Line 5.
const int CONDS[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void quick(int mnem, int amnem, const char *sem, int base, bool eight)
{
  for (int s : SIZES)
    for (int d : DATA_ALT8) {
      Row r = rw(mnem, sem, base | ((s - 1) << 6), s, eight ? FIXED : QUICK3, eight ? 0 : 9, d, 0, 0, XNZVC, EA_DST);
      if (eight) {
        r.fixed = 8;
      } else {
        r.nonzero = true;
      }
      r.clocks = d == DN ? (s == L ? 8 : 4) : (s == L ? 12 : 20) + ea_time(d, s);
      add(r);
    }
  for (int s : {W, L}) {
    const int size = amnem == SUBA ? L : s; // SUBQ to An is long for both opcode sizes
    Row r = rw(amnem, (std::string(sem) + "a").c_str(), base | ((s - 1) << 6), size,
               eight ? FIXED : QUICK3, eight ? 0 : 9, AN, 0, 0, 0, EA_DST);
    if (eight)
      r.fixed = 8;
    else
      r.nonzero = true;
    r.clocks = 8;
    add(r);
  }
}
void line5()
{
  quick(ADD, ADDA, "addq", 0x5000, false);
  quick(SUB, SUBA, "subq", 0x5100, false);
  quick(ADD, ADDA, "addq", 0x5000, true);
  quick(SUB, SUBA, "subq", 0x5100, true);
  for (int k : DATA_ALT8)
    for (int cc : CONDS) {
      Row r = rw(Scc, "scc", 0x50C0 | (cc << 8), B, k, 0, NONE, 0, ALL, 0, EA_SRC);
      r.cond = cc;
      r.clocks = k == DN ? 4 : 8 + ea_time(k, B);
      add(r);
    }
  for (int k : DATA_ALT8) {
    Row r = rw(SF, "sf", 0x51C0, B, k, 0, NONE, 0, ALL, 0, EA_SRC);
    r.clocks = k == DN ? 4 : 8 + ea_time(k, B);
    add(r);
  }
  for (int cc : CONDS) {
    Row r = rw(DBcc, "dbcc", 0x50C8 | (cc << 8), W, IMMW, 0, DN, 0, ALL, 0, EA_NONE);
    r.cond = cc;
    r.clocks = 10;
    r.ends = true;
    add(r);
  }
  Row r = rw(DBRA, "dbra", 0x51C8, W, IMMW, 0, DN, 0, ALL, 0, EA_NONE);
  r.clocks = 10;
  r.ends = true;
  add(r);
}

// Line 6 and 7.
void line6()
{
  for (bool shortform : {false, true}) {
    for (int cc : CONDS) {
      Row r;
      r.mnem = Bcc;
      r.sem = "bcc";
      r.match = (uint16_t)(0x6000 | (cc << 8));
      r.size = shortform ? B : W;
      r.skind = shortform ? QUICK8 : IMMW;
      r.nonzero = shortform;
      r.cond = cc;
      r.used = ALL;
      r.ends = true;
      r.clocks = 10;
      add(r);
    }
    Row r;
    r.mnem = BSR;
    r.sem = "bsr";
    r.match = 0x6100;
    r.size = shortform ? B : W;
    r.skind = shortform ? QUICK8 : IMMW;
    r.nonzero = shortform;
    r.used = ALL;
    r.ends = true;
    r.clocks = 18;
    add(r);
  }
}
void line7()
{
  Row r;
  r.mnem = MOVE;
  r.sem = "moveq";
  r.match = 0x7000;
  r.size = L;
  r.skind = QUICK8S;
  r.dkind = DN;
  r.dshift = 9;
  r.set = NZVC;
  r.clocks = 8;
  add(r);
}

// OR/AND/SUB/ADD <ea>,Dn and Dn,<ea>; EOR Dn,<ea>.
int alu_ea_dn_clocks(int k, int s)
{
  if (s != L)
    return 4 + (k == IMMB || k == IMMW ? 4 : ea_time(k, s));
  if (k == DN || k == AN)
    return 8;
  if (k == IMML)
    return 16;
  return 6 + ea_time(k, s);
}
void alu(int mnem, const char *sem, int line, const std::vector<int> &srcs, int set)
{
  for (int s : SIZES)
    for (int k : srcs) {
      const int kind = resolve(k, s);
      Row r = rw(mnem, sem, (line << 12) | ((s - 1) << 6), s, kind, 0, DN, 9, 0, set, EA_SRC);
      r.clocks = alu_ea_dn_clocks(kind, s);
      add(r);
    }
  for (int s : SIZES)
    for (int k : MEM_ALT7) {
      Row r = rw(mnem, sem, (line << 12) | 0x100 | ((s - 1) << 6), s, DN, 9, k, 0, 0, set, EA_DST);
      r.clocks = (s == L ? 12 : 8) + ea_time(k, s);
      add(r);
    }
}
void muldiv(int mnem, const char *sem, int base, int clocks, int used, bool ends)
{
  for (int k : DATA11) {
    Row r = rw(mnem, sem, base, W, resolve(k, W), 0, DN, 9, used, NZVC, EA_SRC);
    r.clocks = clocks + (k == IMM ? 4 : ea_time(k, W));
    r.ends = ends;
    add(r);
  }
}
void bcd(int mnem, const char *sem, int base)
{
  Row r = rw(mnem, sem, base, B, DN, 0, DN, 9, FX | FZ, XNZVC, EA_NONE);
  r.clocks = 6;
  r.set_console = FX | FZ | FC;
  add(r);
  r = rw(mnem, sem, base | 0x08, B, PREDEC, 0, PREDEC, 9, FX | FZ, XNZVC, EA_NONE);
  r.match = (uint16_t)(base | 0x08);
  r.clocks = 18;
  r.set_console = FX | FZ | FC;
  add(r);
}
void addr_op(int mnem, const char *sem, int line)
{
  for (int s : {W, L})
    for (int k : ALL12) {
      const int kind = resolve(k, s);
      Row r = rw(mnem, sem, (line << 12) | (s == W ? 0x00C0 : 0x01C0), s, kind, 0, AN, 9, 0, 0, EA_SRC);
      if (k == DN || k == AN)
        r.clocks = 8;
      else if (k == IMM)
        r.clocks = s == L ? 16 : 12;
      else
        r.clocks = (s == L ? 6 : 8) + ea_time(kind, s);
      add(r);
    }
}
void extended(int mnem, const char *sem, int line)
{
  for (bool mem : {false, true})
    for (int s : SIZES) {
      const int k = mem ? PREDEC : DN;
      Row r = rw(mnem, sem, (line << 12) | 0x100 | ((s - 1) << 6), s, k, 0, k, 9, FX | FZ, XNZVC, EA_NONE);
      r.match = (uint16_t)((line << 12) | 0x100 | ((s - 1) << 6) | (mem ? 0x08 : 0));
      r.clocks = mem ? (s == L ? 30 : 18) : (s == L ? 8 : 4);
      add(r);
    }
}
void line8()
{
  alu(OR, "or", 0x8, DATA11, NZVC);
  muldiv(DIVU, "divu", 0x80C0, 132, ALL, true);
  muldiv(DIVS, "divs", 0x81C0, 150, ALL, true);
  bcd(SBCD, "sbcd", 0x8100);
}
void line9()
{
  alu(SUB, "sub", 0x9, ALL12, XNZVC);
  addr_op(SUBA, "suba", 0x9);
  extended(SUBX, "subx", 0x9);
}
int cmp_clocks(int k, int s, bool cmpaw)
{
  if (cmpaw)
    return k == DN || k == AN ? 6 : k == IMMW ? 10 : 6 + ea_time(k, W);
  if (s != L)
    return 4 + (k == IMMB || k == IMMW ? 4 : ea_time(k, s));
  return k == DN || k == AN ? 6 : k == IMML ? 14 : 6 + ea_time(k, L);
}
void lineB()
{
  for (int s : SIZES)
    for (int k : ALL12) {
      const int kind = resolve(k, s);
      Row r = rw(CMP, "cmp", 0xB000 | ((s - 1) << 6), s, kind, 0, DN, 9, 0, NZVC, EA_SRC);
      r.clocks = cmp_clocks(kind, s, false);
      add(r);
    }
  for (int k : ALL12) {
    const int kind = resolve(k, W);
    Row r = rw(CMPA, "cmpa", 0xB0C0, W, kind, 0, AN, 9, 0, NZVC, EA_SRC);
    r.clocks = cmp_clocks(kind, W, true);
    add(r);
  }
  for (int s : SIZES)
    for (int k : DATA_ALT8) {
      Row r = rw(EOR, "eor", 0xB100 | ((s - 1) << 6), s, DN, 9, k, 0, 0, NZVC, EA_DST);
      r.clocks = k == DN ? (s == L ? 8 : 4) : (s == L ? 12 : 8) + ea_time(k, s);
      add(r);
    }
  for (int s : SIZES) {
    Row r = rw(CMP, "cmpm", 0xB108 | ((s - 1) << 6), s, POSTINC, 0, POSTINC, 9, 0, NZVC, EA_NONE);
    r.match = (uint16_t)(0xB108 | ((s - 1) << 6));
    r.clocks = s == L ? 32 : 24;
    add(r);
  }
  for (int k : ALL12) {
    const int kind = resolve(k, L);
    Row r = rw(CMP, "cmpa", 0xB1C0, L, kind, 0, AN, 9, 0, NZVC, EA_SRC);
    r.clocks = cmp_clocks(kind, L, false);
    add(r);
  }
}
void lineC()
{
  alu(AND, "and", 0xC, DATA11, NZVC);
  muldiv(MULU, "mulu", 0xC0C0, 38, 0, false);
  muldiv(MULS, "muls", 0xC1C0, 38, 0, false);
  bcd(ABCD, "abcd", 0xC100);
  Row r;
  r.mnem = EXG;
  r.sem = "exg";
  r.size = L;
  r.clocks = 6;
  r.match = 0xC140; r.skind = DN; r.sshift = 0; r.dkind = DN; r.dshift = 9; add(r);
  r.match = 0xC148; r.skind = AN; r.sshift = 0; r.dkind = AN; r.dshift = 9; add(r);
  r.match = 0xC188; r.skind = DN; r.sshift = 9; r.dkind = AN; r.dshift = 0; add(r);
}
void lineD()
{
  alu(ADD, "add", 0xD, ALL12, XNZVC);
  addr_op(ADDA, "adda", 0xD);
  extended(ADDX, "addx", 0xD);
}
void lineE()
{
  const int mn[2][4] = {{ASR, LSR, ROXR, ROR}, {ASL, LSL, ROXL, ROL}};
  const char *sem[2][4] = {{"asr", "lsr", "roxr", "ror"}, {"asl", "lsl", "roxl", "rol"}};
  for (int d = 0; d < 2; d++)
    for (int k = 0; k < 3; k++)
      for (int t = 0; t < 4; t++)
        for (int s : SIZES) {
          Row r;
          r.mnem = mn[d][t];
          r.sem = sem[d][t];
          r.size = s;
          r.match = (uint16_t)(0xE000 | (d << 8) | ((s - 1) << 6) | (k == 2 ? 0x20 : 0) | (t << 3));
          r.dkind = DN;
          r.dshift = 0;
          if (k == 0) {
            r.skind = QUICK3;
            r.sshift = 9;
            r.nonzero = true;
          } else if (k == 1) {
            r.skind = FIXED;
            r.fixed = 8;
          } else {
            r.skind = DN;
            r.sshift = 9;
          }
          r.set = t == 3 ? NZVC : XNZVC;
          r.used = (t == 2 || (k == 2 && t < 2)) ? FX : 0;
          r.clocks = (k == 2 && s == L) ? 10 : 8;
          add(r);
        }
  for (int d = 0; d < 2; d++)
    for (int t = 0; t < 4; t++)
      for (int m : MEM_ALT7) {
        Row r = rw(mn[d][t], sem[d][t], 0xE0C0 | (t << 9) | (d << 8), W, FIXED, 0, m, 0,
                   t == 2 ? FX : 0, t == 3 ? NZVC : XNZVC, EA_DST);
        r.fixed = 1;
        r.clocks = 8;
        add(r);
      }
}
void lineAF()
{
  for (int line : {0xA, 0xF}) {
    Row r;
    r.mnem = line == 0xA ? LINE10 : LINE15;
    r.sem = line == 0xA ? "line10" : "line15";
    r.match = (uint16_t)(line << 12);
    r.skind = IGNORE12;
    r.used = ALL;
    r.ends = true;
    r.clocks = 4;
    add(r);
  }
}

// ---- checks and output -------------------------------------------------------

[[noreturn]] void fail(const char *what, size_t n)
{
  std::fprintf(stderr, "gen68k: %s (row %zu)\n", what, n);
  std::exit(1);
}

void finish_rows()
{
  for (size_t n = 0; n < rows.size(); n++) {
    Row &r = rows[n];
    uint16_t fields = 0;
    auto field = [&](int k, int shift) {
      const int w = k == IGNORE12 ? 12 : field_width(k);
      if (w)
        fields |= (uint16_t)(((1u << w) - 1) << (k == IGNORE12 ? 0 : shift));
    };
    field(r.skind, r.sshift);
    field(r.dkind, r.dshift);
    r.mask = (uint16_t)~fields;
    if (r.match & fields)
      fail("match has bits in an operand field", n);
  }
}

std::FILE *open_out(const std::string &dir, const std::string &name)
{
  const std::string path = dir + "/" + name;
  std::FILE *f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fprintf(f, "// Generated by gen68k from the instruction-set description; do not edit.\n");
  return f;
}

// The rows of one build: windowed (console = false) or console.
struct Build {
  std::vector<const Row *> rows;
  std::vector<int> set;
};
Build make_build(bool console)
{
  Build b;
  for (const Row &r : rows) {
    if (console && r.windowed_only)
      continue;
    b.rows.push_back(&r);
    b.set.push_back(console && r.set_console >= 0 ? r.set_console : r.set);
  }
  return b;
}

int opcode_line(const Row &r) { return r.match >> 12; }

void write_rows(std::FILE *f, const Build &b)
{
  for (size_t n = 0; n < b.rows.size(); n++) {
    const Row &r = *b.rows[n];
    std::fprintf(f,
                 "template <> struct Row<%zu> {\n"
                 "  static constexpr int num = %zu;\n"
                 "  static constexpr iib_mnemonic mnemonic = i_%s;\n"
                 "  static constexpr const char *name = \"%s\";\n"
                 "  static constexpr uint16_t mask = 0x%04X, match = 0x%04X;\n"
                 "  static constexpr int size = %d;\n"
                 "  static constexpr int stype = %s, dtype = %s;\n"
                 "  static constexpr int sbitpos = %d, dbitpos = %d;\n"
                 "  static constexpr uint32_t immvalue = %u;\n"
                 "  static constexpr int cc = %d;\n"
                 "  static constexpr int used = %d, set = %d;\n"
                 "  static constexpr int words = %d, clocks = %d;\n"
                 "  static constexpr bool priv = %s, ends = %s;\n"
                 "};\n",
                 n, n, mnem_names[r.mnem], mnem_names[r.mnem], r.mask, r.match, r.size,
                 kind_names[r.skind], kind_names[r.dkind], r.sshift, r.dshift, r.fixed, r.cond,
                 r.used, b.set[n], r.words, r.clocks, r.priv ? "true" : "false",
                 r.ends ? "true" : "false");
  }
}

void write_decls(std::FILE *f, const Build &b)
{
  for (size_t n = 0; n < b.rows.size(); n++) {
    std::fprintf(f, "void cpu_op_%zua(t_ipc *ipc);\n", n);
    if (b.set[n])
      std::fprintf(f, "void cpu_op_%zub(t_ipc *ipc);\n", n);
  }
}

void write_table(std::FILE *f, const Build &b)
{
  std::fprintf(f, "const iib iibs[] = {\n");
  for (size_t n = 0; n < b.rows.size(); n++) {
    const Row &r = *b.rows[n];
    std::fprintf(f, "  {0x%04X, 0x%04X, i_%s, %d, %d, %d, %d, %d, iib_size(%d), %s, %s, %d, %d, %u, %d, %zu, %d, %d},\n",
                 r.mask, r.match, mnem_names[r.mnem], r.priv, r.ends, r.nonzero, r.used, b.set[n],
                 r.size, kind_names[r.skind], kind_names[r.dkind], r.sshift, r.dshift, r.fixed,
                 r.cond, n, r.words, r.clocks);
  }
  std::fprintf(f, "  {0, 0, i_ILLEGAL, 0, 0, 0, 0, 0, sz_none, opkind_dn, opkind_dn, 0, 0, 0, 0, 0, 0, 0},\n};\n");
  std::fprintf(f, "const unsigned int iibs_num = %zu;\n", b.rows.size());
  std::fprintf(f, "const cpu68k_handler cpu68k_funcindex[] = {\n");
  for (size_t n = 0; n < b.rows.size(); n++)
    std::fprintf(f, "  cpu_op_%zua, cpu_op_%zu%c,\n", n, n, b.set[n] ? 'b' : 'a');
  std::fprintf(f, "};\n");
}

void write_handlers(std::FILE *f, const Build &b, int line)
{
  for (size_t n = 0; n < b.rows.size(); n++) {
    const Row &r = *b.rows[n];
    if (opcode_line(r) != line)
      continue;
    std::fprintf(f, "void cpu_op_%zua(t_ipc *ipc) { op_%s<Row<%zu>, false>(ipc); }\n", n, r.sem.c_str(), n);
    if (b.set[n])
      std::fprintf(f, "void cpu_op_%zub(t_ipc *ipc) { op_%s<Row<%zu>, true>(ipc); }\n", n, r.sem.c_str(), n);
  }
}

// Both builds into one file, the console one under KES_SVGA.
template <class Fn> void both(std::FILE *f, const Build &win, const Build &con, Fn fn)
{
  std::fprintf(f, "#if defined(KES_SVGA) && KES_SVGA\n");
  fn(f, con);
  std::fprintf(f, "#else\n");
  fn(f, win);
  std::fprintf(f, "#endif\n");
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen68k <output directory>\n");
    return 1;
  }
  const std::string dir = argv[1];

  line0();
  moves(B, 1);
  moves(L, 2);
  moves(W, 3);
  line4();
  line5();
  line6();
  line7();
  line8();
  line9();
  lineB();
  lineC();
  lineD();
  lineE();
  lineAF();
  finish_rows();
  if (rows.size() != 1615)
    fail("the table must have 1615 patterns", rows.size());

  const Build win = make_build(false), con = make_build(true);

  std::FILE *f = open_out(dir, "iibrows.h");
  std::fprintf(f, "#pragma once\n#include \"ops.h\"\n");
  both(f, win, con, write_rows);
  std::fclose(f);

  f = open_out(dir, "opdecls.h");
  std::fprintf(f, "#pragma once\n#include \"cpu68k.h\"\n");
  both(f, win, con, write_decls);
  std::fclose(f);

  f = open_out(dir, "iibs_table.cpp");
  std::fprintf(f, "#include \"cpu68k.h\"\n#include \"cpu68k/opdecls.h\"\n");
  both(f, win, con, write_table);
  std::fclose(f);

  for (int line = 0; line < 16; line++) {
    char name[32];
    std::snprintf(name, sizeof name, "ops_line%X.cpp", line);
    f = open_out(dir, name);
    std::fprintf(f, "#include \"%s\"\n#include \"cpu68k/iibrows.h\"\n#include \"cpu68k/opdecls.h\"\n",
                 line <= 4 ? "sem04.h" : "sem5f.h");
    both(f, win, con, [line](std::FILE *out, const Build &b) { write_handlers(out, b, line); });
    std::fclose(f);
  }
  return 0;
}
