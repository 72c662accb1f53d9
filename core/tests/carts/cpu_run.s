| Code for the run-loop tests: each snippet at a fixed address; the tests
| set the registers, point the program counter at a snippet and run it.
	.include "cpu_vectors.inc"

	.org	0x200
start:	bra.s	start

| one block of 26 clocks
	.org	0x300
	moveq	#1,%d0
	moveq	#2,%d1
	bra.s	L308
	nop
L308:	bra.s	L308

| a wait loop of 14 clocks, then code after it
	.org	0x320
L320:	tst.w	%d0
	bne.s	L320
	moveq	#5,%d7
L326:	bra.s	L326

| where work-RAM code returns to
	.org	0x340
L340:	bra.s	L340

| interrupted code
	.org	0x360
L360:	bra.s	L360

| STOP, mask 3
	.org	0x380
	stop	#0x2300
	moveq	#9,%d5
L386:	bra.s	L386

| STOP, mask 5
	.org	0x3A0
	stop	#0x2500
	moveq	#9,%d5
L3A6:	bra.s	L3A6

| TRAP #3 and a line-A opcode
	.org	0x3C0
	trap	#3
	.org	0x3D0
	.word	0xA123

| a zero divisor in the middle of straight code
	.org	0x3E0
	moveq	#0,%d1
	divu	%d1,%d0
	moveq	#7,%d2
L3E6:	bra.s	L3E6

| indexed and PC-relative operands
	.org	0x400
	move.b	0(%a0,%d1.w),%d2
	move.b	0(%a0,%d1.l),%d3
	move.w	tbl(%pc),%d4
	move.w	tbl(%pc,%d0.w),%d5
	lea	tbl(%pc),%a1
L40E:	bra.s	L40E
	.org	0x440
tbl:	.word	0x1111, 0x2222, 0x3333, 0x4444

| byte steps through A7 and A6
	.org	0x460
	move.b	(%a7)+,%d0
	move.b	%d0,-(%a6)
	move.b	-(%a7),%d1
	move.b	(%a6)+,%d2
L468:	bra.s	L468

| a store to an address the test watches, then more code in the block
	.org	0x480
	move.w	%d0,0x400000
	moveq	#3,%d3
L488:	bra.s	L488

| exception routines
	.org	0x500
vec_level4:
	addq.w	#1,%d6
	rte
vec_level6:
	addi.w	#0x100,%d6
	rte
	.org	0x520
vec_trap:
	bra.s	vec_trap
	.org	0x530
vec_linea:
	bra.s	vec_linea
	.org	0x540
vec_other:
	bra.s	vec_other
	.org	0x550
vec_chk:
vec_trapv:
vec_priv:
vec_linef:
	bra.s	vec_chk
	.org	0x600
