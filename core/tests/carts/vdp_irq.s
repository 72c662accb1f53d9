| Interrupt counting: the test sets D0-D3 to four VDP control words (register
| writes) before the first field; the cartridge writes them, clears its
| counters, enables interrupts and waits. The vertical interrupt counts and
| keeps the H/V counter it sees; the horizontal interrupt counts and keeps
| the H/V counter of each interrupt in a table.
	.include "vdp.inc"

start:	move.w	#0x2700,%sr
	lea	VDP_CTRL,%a0
	move.w	%d0,(%a0)
	move.w	%d1,(%a0)
	move.w	%d2,(%a0)
	move.w	%d3,(%a0)
	clr.w	VCNT.w
	clr.w	HCNT.w
	move.w	#0x2000,%sr
idle:	bra.s	idle

vint:	addq.w	#1,VCNT.w
	move.w	VDP_HV,VHV.w
	rte

hint:	movem.l	%d6/%a1,-(%sp)
	move.w	HCNT.w,%d6
	addq.w	#1,HCNT.w
	andi.w	#0xFF,%d6
	add.w	%d6,%d6
	lea	HTAB.w,%a1
	move.w	VDP_HV,0(%a1,%d6.w)
	movem.l	(%sp)+,%d6/%a1
	rte
