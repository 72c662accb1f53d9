| DMA freezes with interrupts: the cartridge copies 16 KB from the cartridge
| to the VRAM by 68000-memory DMA again and again (display off, so each copy
| holds the 68000 for about 80 lines), counting before and after each copy,
| with the vertical interrupt enabled. The interrupt always falls inside a
| copy; the copy must finish and the code go on where it was. The loop runs
| from work RAM, where each instruction continues from the live program
| counter.
	.include "vdp.inc"

start:	move.w	#0x2700,%sr
	lea	VDP_CTRL,%a0
	move.w	#0x8134,(%a0)		| display off, V-int, DMA on
	move.w	#0x8F02,(%a0)
	clr.w	VCNT.w
	clr.w	SEQA.w
	clr.w	SEQB.w
	DMA_LOOP_TO_RAM
	lea	VDP_CTRL,%a0
	move.w	#0x2000,%sr
	jmp	RAMCODE

vint:	addq.w	#1,VCNT.w
	rte

hint:	rte

	DMA_LOOP
