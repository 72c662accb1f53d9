| Busy machine for the save-state tests: the 68000 churns work RAM with an
| LFSR and mixes its registers; each vertical interrupt counts fields at
| 0xFF0000, writes a colour and a scroll value and copies 64 bytes of the
| churned RAM into VRAM by DMA (the tile plane A shows); FM channel 1 plays a
| tone with timer A running; the Z80 program state_z80 streams DAC samples,
| retunes channel 1 every field and churns its own RAM.
	.include "cart.inc"

	VECTORS	sp=0x00FFF000, entry=start, other=hang, level6=vint
	HEADER	"SAVE STATE TEST"

start:
	move.w	#0x2700,%sr
	Z80_LOAD

	| VDP: 40 cells, plane A at 0xC000, plane B at 0xE000, sprites at
	| 0xF000, H scroll at 0xFC00, 64 x 32 planes, increment 2.
	lea	(VDPCTRL).l,%a4
	lea	(VDPDATA).l,%a5
	lea	vdpregs(%pc),%a0
	moveq	#vdpregs_end-vdpregs-1,%d0
	lsr.w	#1,%d0
regs:
	move.w	(%a0)+,(%a4)
	dbra	%d0,regs
	| Plane A: tile 1 everywhere.
	move.l	#0x40000003,(%a4)	| VRAM write 0xC000
	move.w	#64*32-1,%d0
plane:
	move.w	#0x0001,(%a5)
	dbra	%d0,plane
	| Palette 0: a ramp.
	move.l	#0xC0000000,(%a4)
	moveq	#15,%d0
	move.w	#0x0000,%d1
pal:
	move.w	%d1,(%a5)
	add.w	#0x0111,%d1
	dbra	%d0,pal

	| FM channel 1: algorithm 7 with operator 4 audible; timer A running;
	| the DAC on for channel 6.
	YM	0x22, 0x00
	YM	0x24, 0x80
	YM	0x25, 0x01
	YM	0x27, 0x05		| load timer A, report its overflow
	YM	0x2B, 0x80		| DAC on
	YM	0xB0, 0x07
	YM	0xB4, 0xC0
	YM	0x30, 0x01
	YM	0x34, 0x01
	YM	0x38, 0x01
	YM	0x3C, 0x02
	YM	0x40, 0x7F
	YM	0x44, 0x7F
	YM	0x48, 0x7F
	YM	0x4C, 0x08
	YM	0x5C, 0x1F
	YM	0x6C, 0x00		| no decay: a steady envelope
	YM	0x7C, 0x00
	YM	0x8C, 0x2F
	YM	0xA4, 0x22
	YM	0xA0, 0x69
	YM	0x28, 0xF0		| key on channel 1
	move.b	#0xB6,(YM_ADDR2).l	| channel 6 to both sides
	move.b	#0xC0,(YM_DATA2).l

	Z80_START
	move.w	#0x2000,%sr

	lea	(0xFF1000).l,%a2
	move.l	#0x12345678,%d0
	moveq	#0,%d3
	moveq	#0,%d5
churn:
	add.l	%d0,%d0
	bcc.s	1f
	eori.l	#0x04C11DB7,%d0
1:	move.l	%d0,(%a2)+
	cmpa.l	#0xFF2000,%a2
	bne.s	2f
	lea	(0xFF1000).l,%a2
2:	addq.l	#1,%d3
	move.w	%d3,%d4
	mulu	%d4,%d4
	add.l	%d4,%d5
	ror.l	#3,%d5
	move.l	%d5,%d6
	swap	%d6
	eor.l	%d3,%d6
	bra.s	churn

vint:
	movem.l	%d0-%d1,-(%sp)
	addq.w	#1,(0xFF0000).l
	move.w	(0xFF0000).l,%d0
	move.l	#0xC0020000,(%a4)	| CRAM entry 1
	move.w	%d0,(%a5)
	move.l	#0x40000010,(%a4)	| VSRAM 0: plane A scroll
	move.w	%d0,(%a5)
	| DMA 32 words from 0xFF1000 to VRAM 0x0020 (tile 1).
	move.w	#0x9320,(%a4)
	move.w	#0x9400,(%a4)
	move.w	#0x9500,(%a4)
	move.w	#0x9688,(%a4)
	move.w	#0x977F,(%a4)
	move.w	#0x4020,(%a4)
	move.w	#0x0080,(%a4)
	movem.l	(%sp)+,%d0-%d1
	rte

hang:
	bra.s	hang

vdpregs:
	.word	0x8004, 0x8174, 0x8230, 0x8338, 0x8407, 0x8578, 0x8600, 0x8700
	.word	0x8A00, 0x8B00, 0x8C81, 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9200
vdpregs_end:

	Z80_PROGRAM "state_z80.z80"
