| Single-operand instructions of opcode line 4: NEGX, CLR, NEG, NOT, NBCD,
| TST, TAS on every operand kind, EXT and SWAP, and flag chains between them.
	.include "ops04.inc"

| Each on the eight operand kinds.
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
	A7STEP	"tst.b (a7)+ step", , tst.b, (%a7)+
	A7STEP	"tst.b -(a7) step", , tst.b, -(%a7)
	R	"neg.b -(a7) step"
	move.l	%a7,%a1
	neg.b	-(%a7)
	move.w	%sr,%d3
	move.l	%a7,%d2
	move.b	(%a7),%d0
	move.l	%a1,%a7
	rts
	A7STEP	"nbcd (a7)+ step", SCR+0x20, nbcd, (%a7)+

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
