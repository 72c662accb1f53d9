| The built-in welcome cartridge: programs the video chip and shows a
| welcome screen with the program's name and how to open a cartridge.

	.equ	VDP_DATA, 0xC00000
	.equ	VDP_CTRL, 0xC00004
	.equ	RAM, 0xFF0000
	.equ	frames, RAM
	.equ	hlines, RAM+4

	.text
	.org	0
vectors:
	.long	0x00000000		| initial stack: first push lands at the top of work RAM
	.long	start			| initial pc 0x200
	.rept	26
	.long	exc_return		| bus error .. spurious, autovectors 1-3
	.endr
	.long	hint			| level 4: horizontal interrupt
	.long	exc_return		| level 5
	.long	vint			| level 6: vertical interrupt
	.long	exc_return		| level 7
	.rept	32
	.long	exc_return		| TRAP #0-15 and the reserved vectors
	.endr

	.org	0x100
	.ascii	"SEGA GENESIS (C)"
	.ascii	" 2001 VELMOR    "
	.ascii	"VELMOR WELCOME PROGRAM                          "
	.ascii	"VELMOR WELCOME PROGRAM                          "
	.ascii	"GM 00000000-00"
	.word	0x9292
	.ascii	"JD              "
	.long	0x00000000, 0x00020000
	.long	0x00FF0000, 0xFFFFFFFF
	.rept	0x40
	.byte	0x20
	.endr
	.ascii	"JUE             "

	.org	0x200
start:
	move.w	#0x2700,%sr
	lea	VDP_CTRL,%a4
	lea	VDP_DATA,%a5

	| video registers
	lea	vdpregs(%pc),%a0
	moveq	#vdpregs_end-vdpregs-1,%d0
	lsr.w	#1,%d0
1:	move.w	(%a0)+,(%a4)
	dbra	%d0,1b

	| clear VRAM 0x0000-0xFFFF
	move.l	#0x40000000,(%a4)
	moveq	#0,%d1
	move.w	#0x3FFF,%d0
2:	move.l	%d1,(%a5)
	dbra	%d0,2b

	| palettes: line 0 text white on blue, line 1 yellow, line 2 cyan
	move.l	#0xC0000000,(%a4)
	lea	palette(%pc),%a0
	moveq	#(palette_end-palette)/2-1,%d0
3:	move.w	(%a0)+,(%a5)
	dbra	%d0,3b

	| clear vertical scroll
	move.l	#0x40000010,(%a4)
	move.l	%d1,(%a5)

	| font: one tile per glyph from tile 1, bits widened to colour 1
	move.l	#0x40200000,(%a4)
	lea	font(%pc),%a0
	move.w	#font_end-font-1,%d7
4:	move.b	(%a0)+,%d0
	moveq	#7,%d6
	moveq	#0,%d2
5:	lsl.l	#4,%d2
	add.b	%d0,%d0
	bcc.s	6f
	addq.l	#1,%d2
6:	dbra	%d6,5b
	move.l	%d2,(%a5)
	dbra	%d7,4b

	| texts
	lea	texts(%pc),%a0
7:	move.w	(%a0)+,%d0		| VRAM address, 0 ends the list
	beq.s	9f
	move.w	(%a0)+,%d3		| attribute bits (palette)
	moveq	#0,%d1
	move.w	%d0,%d1
	andi.w	#0x3FFF,%d1
	swap	%d1
	rol.w	#2,%d0
	andi.w	#3,%d0
	move.w	%d0,%d1
	ori.l	#0x40000000,%d1
	move.l	%d1,(%a4)
8:	moveq	#0,%d0
	move.b	(%a0)+,%d0
	beq.s	10f
	subi.w	#0x1F,%d0		| ASCII 0x20 is tile 1
	or.w	%d3,%d0
	move.w	%d0,(%a5)
	bra.s	8b
10:	move.l	%a0,%d0			| texts stay word aligned
	addq.l	#1,%d0
	andi.w	#0xFFFE,%d0
	movea.l	%d0,%a0
	bra.s	7b

9:	move.w	#0x8164,(%a4)		| display on, V interrupt on
	move.w	#0x2000,%sr
idle:
	stop	#0x2000
	bra.s	idle

vint:
	addq.l	#1,frames
exc_return:
	rte

hint:
	addq.l	#1,hlines
	rte

vdpregs:
	.word	0x8004			| mode 1: H interrupt off
	.word	0x8124			| mode 2: display off while setting up, V28
	.word	0x8230			| plane A at 0xC000
	.word	0x833C			| window at 0xF000
	.word	0x8407			| plane B at 0xE000
	.word	0x856C			| sprites at 0xD800
	.word	0x8700			| background: palette 0 colour 0
	.word	0x8AFF			| H interrupt counter
	.word	0x8B00			| full-screen scrolling
	.word	0x8C81			| 40 cells
	.word	0x8D3F			| H scroll table at 0xFC00
	.word	0x8F02			| auto-increment 2
	.word	0x9001			| 64x32 cell planes
	.word	0x9100			| no window
	.word	0x9200
vdpregs_end:

palette:
	.word	0x0620, 0x0EEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
	.word	0x0620, 0x00EE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
	.word	0x0620, 0x0EE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
palette_end:

	.macro	text row, col, pal, str
	.word	0xC000 + (\row * 64 + \col) * 2
	.word	\pal << 13
	.asciz	"\str"
	.balign	2
	.endm

texts:
	text	5, 15, 1, "KESTROVIA"
	text	8, 9, 0, "WELCOME TO KESTROVIA!"
	text	11, 8, 0, "NO CARTRIDGE IS LOADED."
	text	14, 4, 2, "TO PLAY A GAME, CHOOSE A BIN OR"
	text	16, 4, 2, "SMD CARTRIDGE IMAGE WITH"
	text	18, 4, 1, "FILE > ROM > LOAD,"
	text	20, 4, 2, "THEN CHOOSE EMULATION > PLAY."
	.word	0

	.balign	2
	.include "initcart_font.inc"
