| DMA fills that a program waits for by polling the busy bit of the status
| word, one after another: a VRAM fill, a CRAM fill, a VSRAM fill, a fill
| cancelled by a register write before its data write, one cancelled by a
| new command, and one armed with a read command. After each the program
| waits until the busy bit is clear and counts at FILLS; it must get through
| all six.
	.include "vdp.inc"

start:	move.w	#0x2700,%sr
	lea	VDP_CTRL,%a0
	lea	VDP_DATA,%a1
	clr.w	FILLS.w
	move.w	#0x8114,(%a0)		| display off, DMA on
	move.w	#0x8F02,(%a0)		| increment 2

	bsr.s	fill16			| VRAM fill at 0x1000
	move.l	#0x50000080,(%a0)
	move.w	#0xAB00,(%a1)
	bsr.s	waitdma

	bsr.s	fill8			| CRAM fill at 0x10
	move.l	#0xC0100080,(%a0)
	move.w	#0x0EEE,(%a1)
	bsr.s	waitdma

	bsr.s	fill8			| VSRAM fill at 0x10
	move.l	#0x40100090,(%a0)
	move.w	#0x0123,(%a1)
	bsr.s	waitdma

	bsr.s	fill16			| armed at 0x2000, then a register write
	move.l	#0x60000080,(%a0)
	move.w	#0x8F02,(%a0)
	move.w	#0xCD00,(%a1)
	bsr.s	waitdma

	bsr.s	fill16			| armed at 0x2000, then a VRAM write at 0x3000
	move.l	#0x60000080,(%a0)
	move.l	#0x70000000,(%a0)
	move.w	#0xEF00,(%a1)
	bsr.s	waitdma

	bsr.s	fill16			| armed with a VRAM read command
	move.l	#0x00000080,(%a0)
	move.w	#0x5500,(%a1)
	bsr.s	waitdma
done:	bra.s	done

| Fill registers: 16 or 8 bytes, fill mode.
fill16:	move.w	#0x9310,(%a0)
	bra.s	1f
fill8:	move.w	#0x9308,(%a0)
1:	move.w	#0x9400,(%a0)
	move.w	#0x9780,(%a0)
	rts

waitdma:
	move.w	(%a0),%d0
	btst	#1,%d0
	bne.s	waitdma
	addq.w	#1,FILLS.w
	rts

vint:
hint:	rte
