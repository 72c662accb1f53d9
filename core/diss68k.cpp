// 68000 disassembler: decodes with the pattern table and the pre-decoder, so
// that the text shows exactly what execution would see.
#include "diss68k.h"

#include <cstdio>
#include <cstring>

#if !KES_SVGA

namespace {

// Longest operand text ("$xxxxxxxx(pc, Rx.X)") with room to spare, and the
// longest instruction text (name, two operands and separators).
constexpr size_t DISS68K_OPMAX = 32;
// diss68k_gettext limits its output by this constant, not by a size its caller passes, so an array
// handed to it needs at least this much room.
constexpr size_t DISS68K_TEXTMAX = 96;

// Text of one operand of kind `kind` with register field at `shift` and
// pre-decoded value `value`.
void diss68k_operandtext(char *out, size_t len, const t_ipc *ipc, const t_iib *iib,
                         iib_opkind kind, unsigned shift, uint32_t value)
{
  // For example, opcode 0xD441 gives 1 with shift 0 and 2 with shift 9. Kinds without a register
  // field ignore r.
  unsigned r = (ipc->opcode >> shift) & 7;
  switch (kind) {
  case opkind_dn:
    std::snprintf(out, len, "D%u", r);
    break;
  case opkind_an:
    std::snprintf(out, len, "A%u", r);
    break;
  case opkind_ind:
    std::snprintf(out, len, "(A%u)", r);
    break;
  case opkind_postinc:
    std::snprintf(out, len, "(A%u)+", r);
    break;
  case opkind_predec:
    std::snprintf(out, len, "-(A%u)", r);
    break;
  case opkind_disp:
    // The mask holds the text to four digits, since %04x sets just a minimum width: 0xFFFFFFFC
    // prints as $fffc.
    std::snprintf(out, len, "$%04x(A%u)", (unsigned)(value & 0xFFFF), r);
    break;
  case opkind_index:
    // "Rx.X" is literal text: the index register and its size are not decoded.
    std::snprintf(out, len, "$%02x(A%u,Rx.X)", (unsigned)(value & 0xFF), r);
    break;
  case opkind_absw:
  case opkind_absl:
    std::snprintf(out, len, "$%08x", (unsigned)value);
    break;
  case opkind_pcdisp:
    std::snprintf(out, len, "$%08x(pc)", (unsigned)value);
    break;
  case opkind_pcindex:
    std::snprintf(out, len, "$%08x(pc, Rx.X)", (unsigned)value);
    break;
  case opkind_immb:
    std::snprintf(out, len, "#$%02x", (unsigned)value);
    break;
  case opkind_immw:
    std::snprintf(out, len, "#$%04x", (unsigned)value);
    break;
  case opkind_imml:
    std::snprintf(out, len, "#$%08x", (unsigned)value);
    break;
  case opkind_fixed:
    std::snprintf(out, len, "#%u", (unsigned)iib->fixed_value);
    break;
  // A field of 0 stands for 8 in these instructions, but the generator lists that case as separate
  // rows with a fixed operand of 8 and marks the quick3 rows nonzero.
  case opkind_quick3:
    std::snprintf(out, len, "#%u", (unsigned)((ipc->opcode >> shift) & 7));
    break;
  case opkind_quick4:
    std::snprintf(out, len, "#%u", (unsigned)((ipc->opcode >> shift) & 15));
    break;
  case opkind_quick8:
    std::snprintf(out, len, "#%u", (unsigned)((ipc->opcode >> shift) & 255));
    break;
  case opkind_quick8s:
    std::snprintf(out, len, "#%d", (int)(int32_t)value);
    break;
  // The empty string matters to diss68k_gettext, which leaves out the comma when the destination
  // has no text.
  default:
    out[0] = '\0';
    break;
  }
}

// The table gives these a word immediate or an opcode byte as source, so diss68k_gettext overrides
// that text and prints ipc->src as an eight-digit address.
bool diss68k_isbranch(iib_mnemonic m)
{
  return m == i_Bcc || m == i_BSR || m == i_DBcc || m == i_DBRA;
}

bool diss68k_isalnum(uint8_t c)
{
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Appends formatted text at out + *pos within a buffer of DISS68K_LINEMAX.
template <typename... Args>
void diss68k_append(char *out, size_t *pos, const char *fmt, Args... args)
{
  if (*pos >= (size_t)DISS68K_LINEMAX - 1)
    return;
  int n;
  // Without arguments the text goes through "%s", so a percent sign in it is printed and not taken
  // as a conversion.
  if constexpr (sizeof...(args) == 0)
    n = std::snprintf(out + *pos, DISS68K_LINEMAX - *pos, "%s", fmt);
  else
    n = std::snprintf(out + *pos, DISS68K_LINEMAX - *pos, fmt, args...);
  if (n > 0)
    *pos += (size_t)n;
  // snprintf returns the length it wanted, not what fitted. With *pos at 150 and 20 characters to
  // add, 9 are stored and *pos would be 170; it is pulled back to 159, the terminator's place.
  if (*pos > (size_t)DISS68K_LINEMAX - 1)
    *pos = DISS68K_LINEMAX - 1;
}

void diss68k_padto(char *out, size_t *pos, size_t column)
{
  while (*pos < column && *pos < (size_t)DISS68K_LINEMAX - 1)
    out[(*pos)++] = ' ';
  out[*pos] = '\0';
}

} // namespace

void diss68k_getoperand(char *out, const t_ipc *ipc, const t_iib *iib, int which)
{
  // The length passed is DISS68K_LINEMAX, so out must be that large. Branches get their plain
  // operand text here, not the address diss68k_gettext shows.
  if (which == 0)
    diss68k_operandtext(out, DISS68K_LINEMAX, ipc, iib, iib->src_kind, iib->src_shift, ipc->src);
  else
    diss68k_operandtext(out, DISS68K_LINEMAX, ipc, iib, iib->dst_kind, iib->dst_shift, ipc->dst);
}

int diss68k_gettext(const t_ipc *ipc, char *out)
{
  const t_iib *iib = cpu68k_iibtable[ipc->opcode];
  out[0] = '\0';
  if (!iib)
    return 0;

  char src[DISS68K_OPMAX], dst[DISS68K_OPMAX];
  diss68k_operandtext(dst, sizeof dst, ipc, iib, iib->dst_kind, iib->dst_shift, ipc->dst);
  diss68k_operandtext(src, sizeof src, ipc, iib, iib->src_kind, iib->src_shift, ipc->src);
  if (diss68k_isbranch(iib->mnemonic))
    std::snprintf(src, sizeof src, "$%08x", (unsigned)ipc->src);

  // The name with "cc" replaced by the condition (Bcc with T reads BRA).
  char name[32];
  const char *base = mnemonic_table[iib->mnemonic].name;
  const char *cc = std::strstr(base, "cc");
  if (cc) {
    // Only Bcc gets this special case: "B" + "RA" gives BRA, while other names with condition 0
    // take the table's entry.
    const char *cond = (iib->mnemonic == i_Bcc && iib->condition == 0)
                           ? "RA"
                           : condition_table[iib->condition & 15];
    std::snprintf(name, sizeof name, "%.*s%s%s", (int)(cc - base), base, cond, cc + 2);
  } else {
    std::snprintf(name, sizeof name, "%s", base);
  }
  static const char *const suffix[4] = {"", ".B", ".W", ".L"};
  // strncat's limit excludes the terminator, hence the - 1.
  std::strncat(name, suffix[iib->size & 3], sizeof name - std::strlen(name) - 1);

  std::snprintf(out, DISS68K_TEXTMAX, "%-10s %s%s%s", name, src, dst[0] ? "," : "", dst);
  return 1;
}

int diss68k_getdumpline(uint32_t address, const uint8_t *bytes, char *out)
{
  uint16_t opcode = (uint16_t)((bytes[0] << 8) | bytes[1]);
  const t_iib *iib = cpu68k_iibtable[opcode];
  char text[DISS68K_TEXTMAX];
  int words;

  if (address < 0x100) {
    uint32_t l = ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) |
                 ((uint32_t)bytes[2] << 8) | bytes[3];
    std::snprintf(text, sizeof text, "dc.l $%08x", (unsigned)l);
    words = 2;
  } else {
    t_ipc rec;
    std::memset(&rec, 0, sizeof rec);
    cpu68k_ipc(address, bytes, iib, &rec);
    if (!diss68k_gettext(&rec, text))
      std::snprintf(text, sizeof text, "Illegal Instruction");
    // The count is kept within 1 to 5: at least 1 so that a caller stepping by it moves on, at
    // most 5 because only 10 bytes are sure to be readable.
    words = iib ? rec.words : 1;
    if (words < 1)
      words = 1;
    if (words > 5)
      words = 5;
  }

  size_t pos = 0;
  out[0] = '\0';
  diss68k_append(out, &pos, "%6x : %04x ", (unsigned)address, (unsigned)opcode);
  for (int i = 1; i < words; i++)
    diss68k_append(out, &pos, "%04x ", (unsigned)((bytes[2 * i] << 8) | bytes[2 * i + 1]));
  // Four words fill this column exactly: 14 characters for address and opcode, plus 3 x 5. A fifth
  // word runs past it, and padding then adds nothing, so the later columns shift right.
  diss68k_padto(out, &pos, 29);
  diss68k_append(out, &pos, ": ");
  for (int i = 0; i < 2 * words && pos < (size_t)DISS68K_LINEMAX - 1; i++)
    out[pos++] = diss68k_isalnum(bytes[i]) ? (char)bytes[i] : '.';
  // The loop above stores bare characters, so the string must be ended here.
  out[pos] = '\0';
  diss68k_padto(out, &pos, 39);
  if (iib)
    diss68k_append(out, &pos, " : %4d : %s\n", (int)iib->handler_index, text);
  else
    diss68k_append(out, &pos, " :      : %s\n", text);
  return words;
}

#endif // !KES_SVGA
