// Semantics of the instructions of opcode lines 5-F, one template per
// distinct semantics: template <class R, bool F> void op_<name>(t_ipc *ipc),
// R the pattern's Row descriptor, F true for the flag-setting variant (see
// ops.h for the framework). Names and the patterns they serve (windowed
// numbering; in the console build every number here is one lower):
//
//   op_addq     784-807, 836-859    ADDQ #q,<ea> (Dn, memory); q in ipc src or R::immvalue 8
//   op_addqa    808-809, 860-861    ADDQ #q,An (ADDA rows)
//   op_subq     810-833, 862-885    SUBQ #q,<ea>
//   op_subqa    834-835, 886-887    SUBQ #q,An (SUBA rows)
//   op_scc      888-1007            Scc <ea> (R::cc 0 or 2-15)
//   op_sf       1008-1015           SF <ea> (condition field F)
//   op_dbcc     1016-1030           DBcc Dn,target (target in ipc src)
//   op_dbra     1031                DBRA Dn,target
//   op_bcc      1032-1046, 1048-1062  BRA / Bcc (target in ipc src)
//   op_bsr      1047, 1063
//   op_moveq    1064
//   op_or       1065-1118           OR <ea>,Dn and Dn,<ea>
//   op_divu     1119-1129
//   op_divs     1130-1140
//   op_sbcd     1141-1142
//   op_sub      1143-1199           SUB <ea>,Dn and Dn,<ea>
//   op_suba     1200-1223
//   op_subx     1224-1229
//   op_cmp      1230-1265           CMP <ea>,Dn
//   op_cmpa     1266-1277, 1305-1316  CMPA.W / CMPA.L <ea>,An
//   op_eor      1278-1301
//   op_cmpm     1302-1304
//   op_and      1317-1370
//   op_mulu     1371-1381
//   op_muls     1382-1392
//   op_abcd     1393-1394
//   op_exg      1395-1397
//   op_add      1398-1454
//   op_adda     1455-1478
//   op_addx     1479-1484
//   op_asr      1485-1487, 1497-1499, 1509-1511, 1557-1563
//   op_lsr      1488-1490, 1500-1502, 1512-1514, 1564-1570
//   op_roxr     1491-1493, 1503-1505, 1515-1517, 1571-1577
//   op_ror      1494-1496, 1506-1508, 1518-1520, 1578-1584
//   op_asl      1521-1523, 1533-1535, 1545-1547, 1585-1591
//   op_lsl      1524-1526, 1536-1538, 1548-1550, 1592-1598
//   op_roxl     1527-1529, 1539-1541, 1551-1553, 1599-1605
//   op_rol      1530-1532, 1542-1544, 1554-1556, 1606-1612
//   op_line10   1613
//   op_line15   1614
//
// The bodies are split by family:
//   sem5f_flow.h   quick add/subtract, Scc, DBcc, branches, MOVEQ, line A/F
//   sem5f_alu.h    OR/AND/EOR, ADD/SUB, CMP, address and extended forms,
//                  multiply and divide, decimal arithmetic, EXG
//   sem5f_shift.h  shifts and rotates
//
// Every template takes its operands through Src/Dst of ops.h, so operand
// addressing, the (An)+/-(An) steps, the work-RAM write shortcut and the
// -(An) long split are the framework's. Variant a (F = false) never writes
// sr; variant b writes exactly R::set through the flag helpers.
#pragma once
#include "ops.h"

#include "sem5f_flow.h"
#include "sem5f_alu.h"
#include "sem5f_shift.h"
