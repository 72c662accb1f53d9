| DMAs started by the Z80 while it catches up at the ends of lines, some of
| them inside the line events of the 68000's own DMA freezes: the 68000 runs
| the copy loop of vdp_dma from work RAM while the Z80 program vdp_z80dma
| starts colour-RAM DMAs through its bank window.
	.include "vdp.inc"

	.equ	Z80RAM, 0xA00000
	.equ	BUSREQ, 0xA11100
	.equ	RESET, 0xA11200

start:	move.w	#0x2700,%sr
	move.w	#0x0100,(BUSREQ).l
	move.w	#0x0000,(RESET).l
	lea	z80prog(%pc),%a0
	lea	(Z80RAM).l,%a1
	move.w	#z80end-z80prog-1,%d0
zcopy:	move.b	(%a0)+,(%a1)+
	dbra	%d0,zcopy
	lea	VDP_CTRL,%a0
	move.w	#0x8134,(%a0)		| display off, V-int, DMA on
	move.w	#0x8F02,(%a0)
	clr.w	VCNT.w
	clr.w	SEQA.w
	clr.w	SEQB.w
	DMA_LOOP_TO_RAM
	move.w	#0x0100,(RESET).l
	move.w	#0x0000,(BUSREQ).l
	lea	VDP_CTRL,%a0
	move.w	#0x2000,%sr
	jmp	RAMCODE

vint:	addq.w	#1,VCNT.w
	rte

hint:	rte

	DMA_LOOP

z80prog:
	.incbin	"vdp_z80dma.z80"
z80end:
	.balign	2
