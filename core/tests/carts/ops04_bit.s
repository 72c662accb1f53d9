| Bit operations (BTST, BCHG, BCLR, BSET with an immediate or a register bit
| number) and MOVEP.
	.include "ops04.inc"

| One bit operation on D0 (32 bits) and the seven memory kinds (a byte).
	KINDS	btst, "#9,"
	KINDS	btst, "#33,"
	KINDS	bchg, "#31,"
	KINDS	bclr, "#3,"
	KINDS	bset, "#0,"
	KINDS	bset, "#15,"
	KINDS	btst, "%d2,"
	KINDS	bset, "%d2,"
	KINDS	bclr, "%d2,"
	KINDS	bchg, "%d2,"

| BTST on the program-counter kinds; every byte tested is 0x82.
	.word	0
pcbyte:	.byte	0x82
	.balign	2
	T	btst, #1,pcbyte(%pc)
	T	btst, #0,pcbyte(%pc)
	T	btst, %d2,pcbyte(%pc)
	.word	0
pcb1:	.byte	0x82
	.balign	2
	T	btst, #1,pcb1-4(%pc,%d1.w)
pcb2:	.byte	0x82
	.balign	2
	T	btst, %d2,pcb2-4(%pc,%d1.w)
| BTST Dn,#byte (the windowed program only).
	T	btst, %d2,#0x81

| Byte read-modify-write through A7: D2 = A7 after.
	A7STEP	"bclr #0,(a7)+ step", SCR+0x20, bclr, #0,(%a7)+

| MOVEP both ways.
	T	movep.l, %d0,0(%a0)
	T	movep.w, %d0,0(%a0)
	T	movep.w, %d0,-2(%a1)
	T	movep.l, %d0,-4(%a1)
	T	movep.w, 1(%a0),%d0
	T	movep.l, 1(%a0),%d0
	T	movep.l, -6(%a1),%d3

	OPS04_END
