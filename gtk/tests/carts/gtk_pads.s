| Reads both 3-button pads in a loop: pad 1's two bytes (TH high, TH low)
| go to work RAM 0xFF0000 and 0xFF0001, pad 2's to 0xFF0002 and 0xFF0003;
| the background colour (colour 0) is red while pad 1's A is held, else blue.
| The display is on, 40 cells wide, 28 rows, background colour entry 0.

	.equ	VDPDATA, 0xC00000
	.equ	VDPCTRL, 0xC00004
	.equ	PAD1, 0xA10003
	.equ	PAD2, 0xA10005

	.text
	.org	0
	.long	0x00FFFE00, start
	.rept	62
	.long	idle
	.endr

	.org	0x100
	.ascii	"SEGA GENESIS    "
	.ascii	"(C)TEST 2024.JAN"
	.ascii	"PAD TEST                                        "
	.ascii	"PAD TEST                                        "
	.ascii	"GM 00000000-00"
	.word	0
	.ascii	"J               "
	.long	0, 0x3FFFF, 0xFF0000, 0xFFFFFF
	.org	0x1F0
	.ascii	"JUE             "

	.org	0x200
start:
	move.w	#0x2700,%sr
	lea	(VDPCTRL).l,%a0
	move.w	#0x8004,(%a0)		| no horizontal interrupt
	move.w	#0x8144,(%a0)		| display on, mode 5
	move.w	#0x8230,(%a0)		| plane A at 0xC000
	move.w	#0x8407,(%a0)		| plane B at 0xE000
	move.w	#0x8578,(%a0)		| sprites at 0xF000
	move.w	#0x8700,(%a0)		| background colour 0
	move.w	#0x8C81,(%a0)		| 40 cells
	move.w	#0x8F02,(%a0)		| auto-increment 2
	move.b	#0x40,(0xA10009).l	| TH is an output on both ports
	move.b	#0x40,(0xA1000B).l
loop:
	move.b	#0x40,(PAD1).l
	nop
	move.b	(PAD1).l,(0xFF0000).l
	move.b	#0x00,(PAD1).l
	nop
	move.b	(PAD1).l,%d0
	move.b	%d0,(0xFF0001).l
	move.b	#0x40,(PAD2).l
	nop
	move.b	(PAD2).l,(0xFF0002).l
	move.b	#0x00,(PAD2).l
	nop
	move.b	(PAD2).l,(0xFF0003).l
	move.w	#0x0E00,%d1		| blue
	btst	#4,%d0
	bne.s	1f
	move.w	#0x000E,%d1		| red while A is held
1:	move.l	#0xC0000000,(%a0)	| colour 0
	move.w	%d1,(VDPDATA).l
	bra.s	loop

idle:
	bra.s	idle
