// The 68000 core driver: the instruction pattern table and its per-opcode
// expansion, the pre-decoder, the block cache, reset and the field hook.
//
// Execution model: code is decoded once into blocks of pre-decoded
// instructions (ipc records), each with the handler chosen for it (the
// variant that computes flags or the one that does not); the run loop in
// reg68k.cpp looks blocks up in ipclist and calls the handlers in turn.
#pragma once
#include <cstdint>

// Operand kinds of a pattern's source and destination.
enum iib_opkind : uint32_t {
  opkind_dn = 0,        // Dn                       3-bit register field
  opkind_an = 1,        // An                       3-bit register field
  opkind_ind = 2,       // (An)                     3-bit register field
  opkind_postinc = 3,   // (An)+                    3-bit register field
  opkind_predec = 4,    // -(An)                    3-bit register field
  opkind_disp = 5,      // (d16,An)                 3-bit register field
  opkind_index = 6,     // (d8,An,Xn)               3-bit register field
  opkind_absw = 7,      // (xxx).W
  opkind_absl = 8,      // (xxx).L
  opkind_pcdisp = 9,    // (d16,PC)
  opkind_pcindex = 10,  // (d8,PC,Xn)
  opkind_immb = 11,     // #byte (low byte of an extension word)
  opkind_immw = 12,     // #word
  opkind_imml = 13,     // #long (two extension words)
  opkind_fixed = 14,    // the pattern's fixed_value (8 or 1)
  opkind_quick3 = 15,   // 3-bit opcode field
  opkind_quick4 = 16,   // 4-bit opcode field (TRAP vector)
  opkind_quick8 = 17,   // 8-bit opcode field (short branch displacement)
  opkind_quick8s = 18,  // signed 8-bit opcode field (MOVEQ data)
  opkind_ignore12 = 19, // low 12 opcode bits, ignored (line A and line F)
  opkind_none = 20,     // no operand
};

// Operation size of a pattern.
enum iib_size : uint32_t { sz_none = 0, sz_byte = 1, sz_word = 2, sz_long = 3 };

// Mnemonic numbers, the indices of mnemonic_table.
enum iib_mnemonic : uint32_t {
  i_ILLEGAL, i_OR, i_ORSR, i_AND, i_ANDSR, i_EOR, i_EORSR, i_SUB, i_SUBA, i_SUBX,
  i_ADD, i_ADDA, i_ADDX, i_MULU, i_MULS, i_CMP, i_CMPA, i_BTST, i_BCHG, i_BCLR,
  i_BSET, i_MOVE, i_MOVEA, i_MOVEPMR, i_MOVEPRM, i_MOVEFSR, i_MOVETSR, i_MOVEMRM,
  i_MOVEMMR, i_MOVETUSP, i_MOVEFUSP, i_NEG, i_NEGX, i_CLR, i_NOT, i_ABCD, i_SBCD,
  i_NBCD, i_SWAP, i_PEA, i_LEA, i_EXT, i_EXG, i_TST, i_TAS, i_CHK, i_TRAPV, i_TRAP,
  i_RESET, i_NOP, i_STOP, i_LINK, i_UNLK, i_RTE, i_RTS, i_RTR, i_JSR, i_JMP, i_Scc,
  i_SF, i_DBcc, i_DBRA, i_Bcc, i_BSR, i_DIVU, i_DIVS, i_ASR, i_LSR, i_ROXR, i_ROR,
  i_ASL, i_LSL, i_ROXL, i_ROL, i_LINE10, i_LINE15,
};

// Condition-flag sets of iib and ipc records use this bit order, which is
// not the order of the status register.
constexpr uint8_t IIB_FLAG_X = 1;
constexpr uint8_t IIB_FLAG_N = 2;
constexpr uint8_t IIB_FLAG_Z = 4;
constexpr uint8_t IIB_FLAG_V = 8;
constexpr uint8_t IIB_FLAG_C = 16;
constexpr uint8_t IIB_FLAGS_ALL = 31;

// One instruction pattern: a set of opcodes executed by one handler pair.
struct iib {
  uint16_t mask;             // opcode bits fixed by the pattern
  uint16_t match;            // their value
  iib_mnemonic mnemonic;
  uint32_t privileged : 1;   // needs supervisor mode (not read by the core)
  uint32_t ends_block : 1;   // a pre-decoded block ends after it
  uint32_t nonzero_src : 1;  // field value 0 of a quick source belongs elsewhere
  uint32_t flags_used : 5;   // flags the handler reads (IIB_FLAG_*)
  uint32_t flags_set : 5;    // flags its flag variant writes
  iib_size size;
  iib_opkind src_kind;
  iib_opkind dst_kind;
  uint8_t src_shift : 4;     // bit position of the source field in the opcode
  uint8_t dst_shift : 4;     // bit position of the destination field
  uint32_t fixed_value;      // constant of an opkind_fixed operand
  uint32_t condition;        // condition number of Bcc, DBcc and Scc patterns
  uint32_t handler_index;    // number of the handler pair (= pattern index)
  uint32_t words;            // length in words, opcode included
  uint32_t clocks;           // fixed clock count
};
using t_iib = iib;

struct ipc;
using t_ipc = ipc;
using cpu68k_handler = void (*)(t_ipc *ipc);

// One pre-decoded instruction.
struct ipc {
  cpu68k_handler handler;    // null in the record that ends a block
  uint8_t flags_used;
  uint8_t flags_set;         // reduced to the flags read later in the block
  uint16_t opcode;
  uint16_t words;
  uint32_t src;              // pre-decoded source value
  uint32_t dst;              // pre-decoded destination value
};

// A cached straight-line run of instructions, ended by an ipc whose handler
// is null. Allocated in one piece with room for its capacity.
struct ipc_block {
  ipc_block *next;           // next block of the same ipclist chain
  uint8_t idle_loop;         // 1: a two-instruction wait loop
  uint32_t pc;               // address of the first instruction (24 bits)
  uint32_t clocks;           // sum of the instructions' clock counts
  ipc ipcs[];
};
using t_ipc_block = ipc_block;

struct t_mnemonic_entry {
  uint32_t mnemonic;
  const char *name;
};

// The built-in pattern table in handler order, ended by an all-zero record.
// The windowed build has 1615 patterns; the console build 1614 (it lacks
// BTST Dn,#imm, so every pattern from 198 on has a number one lower).
extern const iib iibs[];
extern const unsigned int iibs_num;
// Per pattern n: entry 2n the no-flag handler cpu_op_<n>a, entry 2n + 1 the
// flag handler cpu_op_<n>b (or cpu_op_<n>a again where no flag is set).
extern const cpu68k_handler cpu68k_funcindex[];

constexpr unsigned int CPU68K_IPCLIST_SIZE = 16384;
constexpr uint32_t CPU68K_RAMSIZE = 0x10000 + 4;  // 64 KB and 4 spare bytes

extern const iib *cpu68k_iibtable[65536];         // opcode -> pattern (or null)
extern cpu68k_handler cpu68k_functable[65536 * 2]; // opcode -> {a, b}
extern uint8_t movem_bit[256];                    // lowest set bit, 8 for 0
extern unsigned int cpu68k_totalinstr;            // opcodes covered
extern unsigned int cpu68k_totalfuncs;            // patterns
extern const t_mnemonic_entry mnemonic_table[77];
extern const char *const condition_table[16];

extern ipc_block *ipclist[CPU68K_IPCLIST_SIZE];   // chains by (pc >> 1) & 0x3FFF
extern uint8_t *cpu68k_ram;                       // work RAM, CPU68K_RAMSIZE bytes
extern uint32_t cpu68k_clocks;                    // clocks run in this field
extern uint32_t cpu68k_frames;                    // fields run since the last reset
extern int cpu68k_frozen;                         // 1 while a DMA holds the 68000

// Count of handler placeholders run (instructions whose semantics are not
// written yet); each run also logs a critical line.
extern unsigned long cpu68k_placeholder_hits;

// Checks iibs and builds the per-opcode tables; allocates the work RAM.
// 0, or 1 after a critical log line.
int cpu68k_init(void);
// The table checks and expansion of cpu68k_init on any table (num patterns,
// funcs with 2 x num entries); 0, or 1 after a critical log line.
int cpu68k_buildtables(const iib *table, unsigned int num, const cpu68k_handler *funcs);

// Decodes the instruction at 68000 address pc whose bytes (68000 byte order,
// at least 10 readable) start at bytes, with its pattern (may be null).
// Does not set the handler.
void cpu68k_ipc(uint32_t pc, const uint8_t *bytes, const iib *pattern, ipc *out);
// Host pointer to the bytes of the instruction at a 24-bit address (through
// mem68k_memptr; never null, at least 10 bytes readable).
const uint8_t *cpu68k_codeptr(uint32_t a);
// A new block for the instructions from pc on; the caller files it.
ipc_block *cpu68k_makeipclist(uint32_t pc);
// The block for a 24-bit address, built and filed on a miss.
ipc_block *cpu68k_findblock(uint32_t pc);
void cpu68k_reset(void);
void cpu68k_clearcache(void);
void cpu68k_endfield(void);
void cpu68k_printipc(const ipc *rec);

// Records that a placeholder handler ran (see cpu68k_placeholder_hits).
void cpu68k_placeholder(const ipc *rec, const char *name);
