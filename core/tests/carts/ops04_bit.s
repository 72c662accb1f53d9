| Bit operations (BTST, BCHG, BCLR, BSET with an immediate or a register bit
| number) and MOVEP.
	.include "ops04.inc"

| One bit operation on D0 (32 bits) and the seven memory kinds (a byte).
	.macro	BKINDS mn, bit
	T	\mn, \bit,%d0
	T	\mn, \bit,(%a0)
	T	\mn, \bit,(%a0)+
	T	\mn, \bit,-(%a0)
	T	\mn, \bit,6(%a0)
	T	\mn, \bit,-2(%a0,%d1.w)
	T	\mn, \bit,(0x9020).w
	T	\mn, \bit,(0xFF9020).l
	.endm

	BKINDS	btst, #9
	BKINDS	btst, #33
	BKINDS	bchg, #31
	BKINDS	bclr, #3
	BKINDS	bset, #0
	BKINDS	bset, #15
	BKINDS	btst, %d2
	BKINDS	bset, %d2
	BKINDS	bclr, %d2
	BKINDS	bchg, %d2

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
	R	"bclr #0,(a7)+ step"
	move.l	%a7,%a1
	lea	SCR+0x20,%a7
	bclr	#0,(%a7)+
	move.w	%sr,%d3
	move.l	%a7,%d2
	move.l	%a1,%a7
	rts

| MOVEP both ways.
	T	movep.l, %d0,0(%a0)
	T	movep.w, %d0,0(%a0)
	T	movep.w, %d0,-2(%a1)
	T	movep.l, %d0,-4(%a1)
	T	movep.w, 1(%a0),%d0
	T	movep.l, 1(%a0),%d0
	T	movep.l, -6(%a1),%d3

	OPS04_END
