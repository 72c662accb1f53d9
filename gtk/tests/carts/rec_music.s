| Plays the sound chips in a fixed pattern and shows a changing picture, for
| the music-log and recording tests. After every vertical interrupt (field n
| counted in work RAM 0xFF0000): colour 0, the background and border, is
| (n x 2) AND 0xEEE; one write on each part of the FM chip (part I register
| 0xA0 = n, part II register 0xB4 = 0xC0) and one tone-chip write (0x90 | n
| AND 15). When bit 1 of n is set, eight DAC samples follow, each on a line
| of its own: 0x00, 0x03, 0x0F, 0x10, 0x80, 0xFF, 0x04, 0x05. Plane A is
| tiled with a pattern of colours 1 (white) and 2 (red) rows.

	.include "picture.inc"

	.equ	FIELDS, 0xFF0000

	.text
	VECTORS	sp=0x00FFFE00, entry=start, other=idle, level6=vint
	HEADER	"MUSIC TEST"
start:
	move.w	#0x2700,%sr
	lea	(VDPCTRL).l,%a0
	lea	(VDPDATA).l,%a1
	| no horizontal interrupt; display on, mode 5; background colour 0;
	| then 32 x 32 cell planes
	VDP_SETUP 0x8004, 0x8144, 0x8700, 0x9000
	move.l	#0x40200000,(%a0)	| tile 1 at VRAM 0x20
	moveq	#3,%d0
1:	move.l	#0x11112222,(%a1)
	move.l	#0x22221111,(%a1)
	dbra	%d0,1b
	move.l	#0x40000003,(%a0)	| plane A: every cell tile 1
	move.w	#32*32-1,%d0
2:	move.w	#1,(%a1)
	dbra	%d0,2b
	move.l	#0xC0020000,(%a0)	| colours 1 and 2
	move.w	#0x0EEE,(%a1)
	move.w	#0x000E,(%a1)
	move.b	#0x2B,(YM_ADDR1).l	| DAC on
	move.b	#0x80,(YM_DATA1).l
	clr.w	(FIELDS).l
	move.w	#0x8164,(%a0)		| vertical interrupt on
	move.w	#0x2500,%sr
loop:
	move.w	(FIELDS).l,%d7
3:	cmp.w	(FIELDS).l,%d7
	beq.s	3b
	move.w	(FIELDS).l,%d7
	move.l	#0xC0000000,(%a0)	| colour 0
	move.w	%d7,%d0
	lsl.w	#1,%d0
	and.w	#0x0EEE,%d0
	move.w	%d0,(%a1)
	move.b	#0xA0,(YM_ADDR1).l
	move.b	%d7,(YM_DATA1).l
	move.b	#0xB4,(YM_ADDR2).l
	move.b	#0xC0,(YM_DATA2).l
	move.b	%d7,%d0
	and.b	#0x0F,%d0
	or.b	#0x90,%d0
	move.b	%d0,(PSG).l
	btst	#1,%d7
	beq.s	loop
	lea	dacvalues(%pc),%a2
	moveq	#7,%d1
4:	move.b	#0x2A,(YM_ADDR1).l
	move.b	(%a2)+,(YM_DATA1).l
	move.w	#60,%d2
5:	dbra	%d2,5b
	dbra	%d1,4b
	bra.s	loop

vint:
	addq.w	#1,(FIELDS).l
	rte

idle:
	bra.s	idle

dacvalues:
	.byte	0x00, 0x03, 0x0F, 0x10, 0x80, 0xFF, 0x04, 0x05
