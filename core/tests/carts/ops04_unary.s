| Single-operand instructions of opcode line 4: NEGX, CLR, NEG, NOT, NBCD,
| TST, TAS on every operand kind, EXT and SWAP, and flag chains between them.
	.include "ops04.inc"

| One instruction on the eight operand kinds; each kind's operand ends up at
| 0xFF9020 when the test sets the registers as its table says.
	.macro	KINDS mn
	T	\mn, %d0
	T	\mn, (%a0)
	T	\mn, (%a0)+
	T	\mn, -(%a0)
	T	\mn, 6(%a0)
	T	\mn, -2(%a0,%d1.w)
	T	\mn, (0x9020).w
	T	\mn, (0xFF9020).l
	.endm

	.irp	op,neg,negx,not,clr,tst
	.irp	sz,b,w,l
	KINDS	\op\().\sz
	.endr
	.endr
	KINDS	nbcd
	KINDS	tas
	T	ext.w, %d0
	T	ext.l, %d0
	T	swap, %d0

| Byte steps through A7 move it by 2 (A6 by 1); D2 gets the register after.
	R	"tst.b (a7)+ step"
	move.l	%a7,%a1
	tst.b	(%a7)+
	move.w	%sr,%d3
	move.l	%a7,%d2
	move.l	%a1,%a7
	rts
	R	"tst.b -(a7) step"
	move.l	%a7,%a1
	tst.b	-(%a7)
	move.w	%sr,%d3
	move.l	%a7,%d2
	move.l	%a1,%a7
	rts
	R	"neg.b -(a7) step"
	move.l	%a7,%a1
	neg.b	-(%a7)
	move.w	%sr,%d3
	move.l	%a7,%d2
	move.b	(%a7),%d0
	move.l	%a1,%a7
	rts
	R	"nbcd (a7)+ step"
	move.l	%a7,%a1
	lea	SCR+0x20,%a7
	nbcd	(%a7)+
	move.w	%sr,%d3
	move.l	%a7,%d2
	move.l	%a1,%a7
	rts

| 64-bit negation: NEG.L D1 then NEGX.L D0, nothing reading the flags after.
	R	"neg.l d1; negx.l d0"
	neg.l	%d1
	negx.l	%d0
	move	#0,%ccr
	rts
| X of the NEG survives a MOVE and a CLR for the NEGX.
	R	"neg; move; clr; negx"
	neg.l	%d1
	move.l	%d1,(%a0)
	clr.l	%d2
	negx.l	%d3
	move	#0,%ccr
	rts
| NBCD over a three-byte BCD number at A0 - 3 .. A0 - 1, Z chained.
	R	"nbcd chain"
	nbcd	-(%a0)
	nbcd	-(%a0)
	nbcd	-(%a0)
	rts

	OPS04_END
