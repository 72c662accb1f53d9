| A busy picture for the VDP benchmark: 256 patterns of pseudo-random
| pixels, both planes and the window filled with random cells (priorities,
| palettes and flips mixed), 80 sprites of 2x2 and 4x4 cells chained so that
| many share each line, per-line horizontal and per-2-cell vertical scroll.
| Every field the 68000 changes the scroll tables in work RAM and the
| vertical interrupt copies them to the VDP by DMA; a horizontal interrupt
| comes every 17 lines. While it waits for the next field the 68000 keeps
| working (a checksum over work RAM), never in a loop the run loop can skip.
	.include "vdp.inc"

	.equ	HSRAM, 0xFF1000		| 224 lines x (A, B) scroll words
	.equ	VSRAMC, 0xFF3000	| 40 vertical scroll words
	.equ	FLAG, 0x8020
	.equ	FRAME, 0x8022
	.equ	BUSY, 0x8024		| long: the waiting loop's sum

start:	move.w	#0x2700,%sr
	lea	VDP_CTRL,%a0
	lea	VDP_DATA,%a1
	lea	regtab(%pc),%a2
	moveq	#(regtab_end-regtab)/2-1,%d0
setreg:	move.w	(%a2)+,(%a0)
	dbra	%d0,setreg
	move.l	#0x12345678,%d1		| random state
	moveq	#13,%d5
	moveq	#17,%d6

	move.l	#0x40000000,(%a0)	| patterns 0-255 at VRAM 0
	move.w	#4095,%d7
pats:	bsr	rnd
	move.w	%d1,(%a1)
	dbra	%d7,pats

	move.l	#0x40000003,(%a0)	| plane A at 0xC000
	bsr	cells
	move.l	#0x60000003,(%a0)	| plane B at 0xE000
	bsr	cells
	move.l	#0x70000002,(%a0)	| window at 0xB000
	bsr	cells

	move.l	#0xC0000000,(%a0)	| colours
	moveq	#63,%d7
cols:	bsr	rnd
	andi.w	#0x0EEE,%d1
	move.w	%d1,(%a1)
	dbra	%d7,cols

	move.l	#0x68000002,(%a0)	| sprites at 0xA800
	moveq	#0,%d4
spr:	move.w	%d4,%d0			| y: 16 rows of 14 lines
	andi.w	#15,%d0
	mulu	#14,%d0
	addi.w	#128,%d0
	move.w	%d0,(%a1)
	move.w	%d4,%d0			| link to the next, the last to 0
	addq.w	#1,%d0
	cmpi.w	#80,%d0
	bne.s	sprl
	moveq	#0,%d0
sprl:	btst	#0,%d4
	beq.s	spr2
	ori.w	#0x0F00,%d0		| 4x4
	bra.s	sprs
spr2:	ori.w	#0x0500,%d0		| 2x2
sprs:	move.w	%d0,(%a1)
	bsr	rnd
	andi.w	#0xF8FF,%d1
	move.w	%d1,(%a1)		| attributes
	move.w	%d4,%d0			| x: i * 37 mod 320
	mulu	#37,%d0
	divu	#320,%d0
	swap	%d0
	addi.w	#128,%d0
	move.w	%d0,(%a1)
	addq.w	#1,%d4
	cmpi.w	#80,%d4
	bne.s	spr

	lea	HSRAM,%a2		| scroll tables start at 0
	move.w	#223,%d0
hclr:	clr.l	(%a2)+
	dbra	%d0,hclr
	lea	VSRAMC,%a2
	moveq	#39,%d0
vclr:	clr.w	(%a2)+
	dbra	%d0,vclr
	clr.w	FLAG.w
	clr.w	FRAME.w
	clr.w	HCNT.w
	move.w	#0x2000,%sr

main:	clr.w	FLAG.w
	lea	HSRAM,%a2
	move.w	#223,%d0
	moveq	#0,%d1
hupd:	move.w	%d1,%d2
	andi.w	#7,%d2
	add.w	%d2,(%a2)+
	subq.w	#1,(%a2)+
	addq.w	#1,%d1
	dbra	%d0,hupd
	lea	VSRAMC,%a2
	moveq	#39,%d0
vupd:	addq.w	#1,(%a2)+
	dbra	%d0,vupd
	lea	HSRAM,%a3
wait:	move.w	(%a3)+,%d2		| busy until the vertical interrupt
	add.w	%d2,%d3
	eor.w	%d1,%d3
	rol.w	#1,%d3
	add.l	%d3,BUSY.w
	cmpa.l	#VSRAMC,%a3
	bcs.s	wchk
	lea	HSRAM,%a3
wchk:	tst.w	FLAG.w
	beq.s	wait
	bra.s	main

| 2048 random cells: tile 0-255, priority, palette and flips random.
cells:	move.w	#2047,%d7
cell:	bsr	rnd
	andi.w	#0xF8FF,%d1
	move.w	%d1,(%a1)
	dbra	%d7,cell
	rts

| xorshift: d1 = next value (d5 = 13, d6 = 17); uses d2.
rnd:	move.l	%d1,%d2
	lsl.l	%d5,%d2
	eor.l	%d2,%d1
	move.l	%d1,%d2
	lsr.l	%d6,%d2
	eor.l	%d2,%d1
	move.l	%d1,%d2
	lsl.l	#5,%d2
	eor.l	%d2,%d1
	rts

vint:	movem.l	%d0/%a0,-(%sp)
	lea	VDP_CTRL,%a0
	move.w	#0x93C0,(%a0)		| 448 words of horizontal scroll
	move.w	#0x9401,(%a0)
	move.w	#0x9500,(%a0)		| from 0xFF1000
	move.w	#0x9688,(%a0)
	move.w	#0x977F,(%a0)
	move.l	#0x6C000082,(%a0)	| to VRAM 0xAC00
	move.w	#0x9328,(%a0)		| 40 words of vertical scroll
	move.w	#0x9400,(%a0)
	move.w	#0x9500,(%a0)		| from 0xFF3000
	move.w	#0x9698,(%a0)
	move.w	#0x977F,(%a0)
	move.l	#0x40000090,(%a0)	| to VSRAM 0
	move.w	#1,FLAG.w
	addq.w	#1,FRAME.w
	movem.l	(%sp)+,%d0/%a0
	rte

hint:	addq.w	#1,HCNT.w
	rte

regtab:	.word	0x8014, 0x8174, 0x8230, 0x832C, 0x8407, 0x8554, 0x8700, 0x8A10
	.word	0x8B07, 0x8C81, 0x8D2B, 0x8F02, 0x9001, 0x9100, 0x9202
regtab_end:
