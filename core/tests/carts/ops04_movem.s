| MOVEM: register lists to memory and back on every kind, both sizes, and the
| cases where the address register is in the list.
	.include "ops04.inc"

| D0, D2, D5, A1, A6 to and from every memory kind (A0 and D1 as in
| ops04_harness.h).
	.irp	sz,w,l
	T	movem.\sz, %d0/%d2/%d5/%a1/%a6,(%a0)
	T	movem.\sz, %d0/%d2/%d5/%a1/%a6,-(%a0)
	T	movem.\sz, %d0/%d2/%d5/%a1/%a6,6(%a0)
	T	movem.\sz, %d0/%d2/%d5/%a1/%a6,-2(%a0,%d1.w)
	T	movem.\sz, %d0/%d2/%d5/%a1/%a6,(0x9020).w
	T	movem.\sz, %d0/%d2/%d5/%a1/%a6,(0xFF9020).l
	T	movem.\sz, (%a0),%d0/%d2/%d5/%a1/%a6
	T	movem.\sz, (%a0)+,%d0/%d2/%d5/%a1/%a6
	T	movem.\sz, 6(%a0),%d0/%d2/%d5/%a1/%a6
	T	movem.\sz, -2(%a0,%d1.w),%d0/%d2/%d5/%a1/%a6
	T	movem.\sz, (0x9020).w,%d0/%d2/%d5/%a1/%a6
	T	movem.\sz, (0xFF9020).l,%d0/%d2/%d5/%a1/%a6
	.endr
| The program-counter kinds read this table.
pctab:	.word	0x8001, 0x7FFF, 0xFFFF, 0x0000, 0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0F0F, 0xF0F0
	T	movem.w, pctab(%pc),%d0/%d2/%d5/%a1/%a6
	T	movem.l, pctab(%pc),%d0/%d2/%d5/%a1/%a6
	T	movem.w, pctab2-4(%pc,%d1.w),%d0/%d2/%d5/%a1/%a6
pctab2:	.word	0x8001, 0x7FFF, 0xFFFF, 0x0000, 0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0F0F, 0xF0F0
	T	movem.l, pctab2-4(%pc,%d1.w),%d0/%d2/%d5/%a1/%a6

| The stack cases, with A7 = A5 during the instruction: A2 = A7 after.
	.macro	STK name, mn, ops:vararg
	R	"\name"
	movea.l	%a7,%a3
	movea.l	%a5,%a7
	\mn \ops
	movea.l	%a7,%a2
	movea.l	%a3,%a7
	rts
	.endm
	STK	"movem.l d0-d1/a0,-(a7)", movem.l, %d0-%d1/%a0,-(%a7)
	STK	"movem.l (a7)+,d0-d1/a0", movem.l, (%a7)+,%d0-%d1/%a0
	STK	"movem.w d0/a7,-(a7)", movem.w, %d0/%a7,-(%a7)
	STK	"movem.l d0-d7/a0-a7,-(a7)", movem.l, %d0-%d7/%a0-%a7,-(%a7)
	STK	"movem.l (a7)+,a7", movem.l, (%a7)+,%a7

| The address register in the list, and empty lists.
	T	movem.w, (%a0)+,%d0
	T	movem.l, %a0,-(%a0)
	T	movem.l, (%a0)+,%a0
	T	movem.l, (%a0),%a0
	T	movem.w, %d0/%d7/%a1,16(%a1)
	T	movem.l, %d0-%d7/%a0-%a6,(%a0)
	T	movem.l, (%a0)+,%d0-%d7/%a0-%a3/%a5-%a6
	R	"movem.l empty,-(a0)"
	.word	0x48E0, 0x0000
	rts
	R	"movem.l (a0)+,empty"
	.word	0x4CD8, 0x0000
	rts

	OPS04_END
