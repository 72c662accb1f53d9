| Waits for each vertical blank by reading the status word with long reads
| of the control port (two status words, the first in the high half) and
| counts the blanks at LCNT; in each blank it keeps the status pair at LSTAT
| and a long read of the H/V counter at LHV.
	.include "vdp.inc"

start:	move.w	#0x2700,%sr
	lea	VDP_CTRL,%a0
	move.w	#0x8144,(%a0)		| display on, no interrupts
	clr.w	LCNT.w
blank:	move.l	(%a0),%d0
	btst	#3,%d0			| in the blank: the second word
	beq.s	blank
	move.l	%d0,LSTAT.w
	move.l	(VDP_HV).l,%d1
	move.l	%d1,LHV.w
	addq.w	#1,LCNT.w
picture:
	move.l	(%a0),%d0
	btst	#19,%d0			| out of it: the first word
	bne.s	picture
	bra.s	blank

vint:
hint:	rte
