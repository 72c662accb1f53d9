// Semantics of the instructions of opcode lines 0-4, one template per
// distinct semantics: template <class R, bool F> void op_<name>(t_ipc *ipc),
// R the pattern's Row descriptor, F true for the flag-setting variant (see
// ops.h for the framework). Names and the patterns they serve (windowed
// numbering; the console build numbers every pattern from 198 on one lower):
//
//   op_ori        0-23     ORI #,<ea> (Dn and memory)
//   op_oritoccr   24       ORI #,CCR
//   op_oritosr    25       ORI #,SR
//   op_andi       26-49    ANDI #,<ea>
//   op_anditoccr  50       ANDI #,CCR
//   op_anditosr   51       ANDI #,SR
//   op_subi       52-75    SUBI #,<ea>
//   op_addi       76-99    ADDI #,<ea>
//   op_btst       100-108, 130, 188-197, 219   BTST #,<ea> / Dn,<ea> (incl. Dn,#imm)
//   op_bchg       109-115, 131, 198-204, 220
//   op_bclr       116-122, 132, 205-211, 221
//   op_bset       123-129, 133, 212-218, 222
//   op_eoritoccr  134      EORI #,CCR
//   op_eoritosr   135      EORI #,SR
//   op_eori       136-159  EORI #,<ea>
//   op_cmpi       160-183  CMPI #,<ea>
//   op_movepmr    184-185  MOVEP (d16,Am),Dn (word, long)
//   op_moveprm    186-187  MOVEP Dn,(d16,Am)
//   op_move       223-318, 319-414, 427-522  MOVE.B / .L / .W
//   op_movea      415-426, 523-534           MOVEA.L / MOVEA.W
//   op_negx       535-558
//   op_clr        559-582
//   op_neg        583-606
//   op_not        607-630
//   op_movefsr    631-638  MOVE SR,<ea>
//   op_movetccr   639-649  MOVE <ea>,CCR
//   op_movetsr    650-660  MOVE <ea>,SR
//   op_nbcd       661-668
//   op_swap       669
//   op_pea        670-676
//   op_ext        677 (word), 684 (long)
//   op_movemrm    678-683 (word), 685-690 (long)  registers to memory
//   op_tst        691-714
//   op_tas        715-722
//   op_illegal    723
//   op_movemmr    724-731 (word), 732-739 (long)  memory to registers
//   op_trap       740
//   op_link       741
//   op_unlk       742
//   op_movetusp   743      MOVE An,USP
//   op_movefusp   744      MOVE USP,An
//   op_reset      745
//   op_nop        746
//   op_stop       747
//   op_rte        748
//   op_rts        749
//   op_trapv      750
//   op_rtr        751
//   op_jsr        752-758
//   op_jmp        759-765
//   op_chk        766-776
//   op_lea        777-783
//
// The bodies live in the headers below, by instruction family.
#pragma once
#include "ops.h"

#include "sem04_bit.h"
#include "sem04_flow.h"
#include "sem04_imm.h"
#include "sem04_move.h"
#include "sem04_movem.h"
#include "sem04_unary.h"
