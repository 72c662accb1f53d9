| DMA freezes with interrupts: the cartridge copies 16 KB from the cartridge
| to the VRAM by 68000-memory DMA again and again (display off, so each copy
| holds the 68000 for about 80 lines), counting before and after each copy,
| with the vertical interrupt enabled. The interrupt always falls inside a
| copy; the copy must finish and the code go on where it was. The loop runs
| from work RAM, where each instruction continues from the live program
| counter.
	.include "vdp.inc"

	.equ	RAMCODE, 0xFF0000

start:	move.w	#0x2700,%sr
	lea	VDP_CTRL,%a0
	move.w	#0x8134,(%a0)		| display off, V-int, DMA on
	move.w	#0x8F02,(%a0)
	clr.w	VCNT.w
	clr.w	SEQA.w
	clr.w	SEQB.w
	lea	loop(%pc),%a1
	lea	RAMCODE,%a2
	move.w	#(loop_end-loop)/2-1,%d0
copy:	move.w	(%a1)+,(%a2)+
	dbra	%d0,copy
	lea	VDP_CTRL,%a0
	move.w	#0x2000,%sr
	jmp	RAMCODE

vint:	addq.w	#1,VCNT.w
	rte

hint:	rte

loop:	addq.w	#1,SEQA.w
	move.w	#0x9300,(%a0)		| 0x2000 words
	move.w	#0x9420,(%a0)
	move.w	#0x9500,(%a0)		| from 0x000000
	move.w	#0x9600,(%a0)
	move.w	#0x9700,(%a0)
	move.l	#0x40000080,(%a0)	| VRAM write at 0 with DMA
	addq.w	#1,SEQB.w
	bra.s	loop
loop_end:
