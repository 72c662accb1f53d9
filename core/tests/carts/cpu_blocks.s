| Code for the block-builder tests: each snippet at a fixed address, decoded
| by the tests without running it.
	.include "cpu_vectors.inc"

	.org	0x200
start:
	nop
	nop
	rts

	.org	0x300
	add.w	%d0,%d1
	rts
	.org	0x310
	add.w	%d0,%d1
	move.w	%d2,%d3
	rts
	.org	0x320
	and.w	%d0,%d1
	move.w	%d2,%d3
	rts
	.org	0x330
	add.w	%d0,%d1
	negx.w	%d2
	rts

| wait loops and near misses
	.org	0x340
L340:	tst.w	(%a0)
	bne.s	L340
	.org	0x350
L350:	tst.w	(%a0)+
	bne.s	L350
	.org	0x360
L360:	cmpi.w	#1,(%a0)+
	bne.s	L360
	.org	0x370
L370:	tst.w	%d0
	cmp.w	%d1,%d2
	bne.s	L370
	.org	0x380
L380:	cmp.w	%d0,%d1
	beq.s	L380
	.org	0x390
L390:	cmpa.w	%a0,%a1
	bne.s	L390
	.org	0x3A0
L3A0:	cmpa.l	%a0,%a1
	bne.s	L3A0
	.org	0x3B0
L3B0:	tst.w	(%a0)
	bsr.s	L3B0
	.org	0x3C0
	tst.w	(%a0)
	bne.s	L3C4
	nop
L3C4:	nop
	.org	0x3D0
L3D0:	cmpi.w	#0x1234,0xFF0000
	bne.w	L3D0
	.org	0x3E0
L3E0:	btst	#0,0xA10003
	bne.s	L3E0

	.org	0x3F0
	add.l	%d0,%d1
	move.l	%d1,(%a0)
	clr.l	%d2
	addx.l	%d2,%d3
	rts

| an opcode without a pattern in the middle of a block
	.org	0x400
	nop
	.word	0x4E7A
	rts

| exception routines (not run by these tests)
	.org	0x500
vec_other:
vec_chk:
vec_trapv:
vec_priv:
vec_linea:
vec_linef:
vec_level4:
vec_level6:
vec_trap:
	rte

| branch targets
	.org	0x1000
	.word	0x66FF
	.org	0x1100
	.word	0x6000, 0xFFFE

| two blocks in one chain
	.org	0x3FFFE
	nop
	rts
	.org	0x47FFE
	moveq	#1,%d0
	rts

| the image ends in the middle of a JMP (xxx).L
	.org	0x48010
	.word	0x4EF9
