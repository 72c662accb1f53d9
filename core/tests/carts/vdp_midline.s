| A picture changed while it is drawn: both planes of pseudo-random cells,
| per-line horizontal scroll, a sprite on lines 40-55, and a horizontal
| interrupt on every line that from line 120 + (field number modulo 8) on
| changes what this line or the following ones show (see hint): the lines
| above stay as they were, and the first change of a field is of another
| kind in each of eight fields.
	.include "vdp.inc"

	.equ	HSCROLL, 0xAC00
	.equ	FIRST, 0x8040		| word: the first line changed in this field
	.equ	FCNT, 0x8042		| word: fields

start:	move.w	#0x2700,%sr
	lea	VDP_CTRL,%a0
	lea	VDP_DATA,%a1
	lea	regtab(%pc),%a2
	moveq	#(regtab_end-regtab)/2-1,%d0
setreg:	move.w	(%a2)+,(%a0)
	dbra	%d0,setreg
	move.l	#0x2468ACE1,%d1		| random state

	move.l	#0x40000000,(%a0)	| 64 patterns at VRAM 0
	move.w	#64*16-1,%d7
pats:	bsr	rnd
	move.w	%d1,(%a1)
	dbra	%d7,pats

	move.l	#0x40000003,(%a0)	| plane A at 0xC000
	bsr	cells
	move.l	#0x60000003,(%a0)	| plane B at 0xE000
	bsr	cells

	move.l	#0x68000002,(%a0)	| sprite 0 at 0xA800: 16 lines from line
	move.w	#128+40,(%a1)		| 40, at horizontal position 1 (drawn
	move.w	#0x0100,(%a1)		| off the picture, and logged)
	move.w	#1,(%a1)
	move.w	#1,(%a1)

	move.l	#0xC0000000,(%a0)	| colours
	moveq	#63,%d7
cols:	bsr	rnd
	andi.w	#0x0EEE,%d1
	move.w	%d1,(%a1)
	dbra	%d7,cols

	clr.w	HCNT.w
	move.w	#0xFFFF,FIRST.w
	clr.w	FCNT.w
	move.w	#0x2000,%sr
idle:	bra.s	idle

| A plane of cells of patterns 0-63, any palette, flip and priority.
cells:	move.w	#64*32-1,%d7
1:	bsr	rnd
	andi.w	#0xF83F,%d1
	move.w	%d1,(%a1)
	dbra	%d7,1b
	rts

| A 32-bit xorshift step on D1.
rnd:	move.l	%d1,%d2
	lsl.l	#8,%d2
	lsl.l	#5,%d2
	eor.l	%d2,%d1
	move.l	%d1,%d2
	lsr.l	#8,%d2
	lsr.l	#8,%d2
	lsr.l	#1,%d2
	eor.l	%d2,%d1
	move.l	%d1,%d2
	lsl.l	#5,%d2
	eor.l	%d2,%d1
	rts

vint:	move.l	%d0,-(%sp)
	clr.w	HCNT.w
	move.w	FCNT.w,%d0
	addq.w	#1,FCNT.w
	andi.w	#7,%d0
	addi.w	#120,%d0
	move.w	%d0,FIRST.w
	move.l	(%sp)+,%d0
	rte

| Each line's interrupt changes one kind of thing, so that each shows on
| its own: by the line number (HCNT) modulo 8, 0 the horizontal scroll of
| this line and the next three (VRAM), 1 plane A's vertical scroll (VSRAM),
| 2 plane A's name table and the background colour (registers), 3 a colour
| (CRAM), 4 the horizontal scroll of this line and the next fifteen copied
| from pattern data (VRAM copy), 5 both vertical scrolls by DMA from the
| cartridge (68000 memory to VSRAM).
hint:	movem.l	%d0-%d3/%a0-%a1,-(%sp)
	lea	VDP_CTRL,%a0
	lea	VDP_DATA,%a1
	move.w	HCNT.w,%d0
	addq.w	#1,HCNT.w
	cmp.w	FIRST.w,%d0
	blo	kend
	move.w	%d0,%d1			| D1: this line's scroll entry
	andi.w	#0xFF,%d1
	lsl.w	#2,%d1
	addi.w	#HSCROLL,%d1
	move.w	%d0,%d2
	andi.w	#7,%d2
	add.w	%d2,%d2
	move.w	kinds(%pc,%d2.w),%d2
	jmp	kinds(%pc,%d2.w)
kinds:	.word	k0-kinds, k1-kinds, k2-kinds, k3-kinds, k4-kinds, k5-kinds, kend-kinds
	.word	kend-kinds

k0:	bsr	vramcmd
	move.w	%d0,%d2
	mulu.w	#7,%d2
	moveq	#7,%d3			| four lines, A and B
1:	move.w	%d2,(%a1)
	neg.w	%d2
	dbra	%d3,1b
	bra	kend

k1:	move.l	#0x40000010,(%a0)	| plane A's vertical scroll
	move.w	%d0,%d2
	mulu.w	#5,%d2
	move.w	%d2,(%a1)
	bra	kend

k2:	move.w	%d0,%d2			| background colour
	lsr.w	#3,%d2
	andi.w	#0x3F,%d2
	ori.w	#0x8700,%d2
	move.w	%d2,(%a0)
	move.w	%d0,%d2			| plane A at 0xC000 or 0xE000, in turn
	andi.w	#8,%d2
	addi.w	#0x8230,%d2
	move.w	%d2,(%a0)
	bra	kend

k3:	move.l	#0xC0020000,(%a0)	| colour 1
	move.w	%d0,(%a1)
	bra	kend

k4:	move.w	#0x9340,(%a0)		| 64 bytes from pattern data at 0x0200
	move.w	#0x9400,(%a0)
	move.w	#0x9500,(%a0)
	move.w	#0x9602,(%a0)
	move.w	#0x97C0,(%a0)
	move.w	%d1,%d2			| to this line's scroll entry on
	andi.w	#0x3FFF,%d2
	move.w	%d2,(%a0)
	move.w	%d1,%d2
	rol.w	#2,%d2
	andi.w	#3,%d2
	ori.w	#0xC0,%d2
	move.w	%d2,(%a0)
	bra	kend

k5:	move.w	#0x9302,(%a0)		| both vertical scrolls by DMA from the
	move.w	#0x9400,(%a0)		| cartridge at 0x000200 + the line
	move.w	%d0,%d2
	andi.w	#0xFF,%d2
	ori.w	#0x9500,%d2
	move.w	%d2,(%a0)
	move.w	#0x9601,(%a0)
	move.w	#0x9700,(%a0)
	move.l	#0x40000090,(%a0)

kend:	movem.l	(%sp)+,%d0-%d3/%a0-%a1
	rte

| Sets a VRAM write at the address in D1.
vramcmd:
	move.w	%d1,%d2
	andi.w	#0x3FFF,%d2
	ori.w	#0x4000,%d2
	move.w	%d2,(%a0)
	move.w	%d1,%d2
	rol.w	#2,%d2
	andi.w	#3,%d2
	move.w	%d2,(%a0)
	rts

| Display on with both interrupts and DMA, 40 cells, per-line horizontal
| scroll, planes 64x32, an interrupt on every line.
regtab:	.word	0x8014, 0x8174, 0x8230, 0x8407, 0x8554, 0x8700, 0x8A00, 0x8B03
	.word	0x8C81, 0x8D2B, 0x8F02, 0x9001, 0x9100, 0x9200
regtab_end:
