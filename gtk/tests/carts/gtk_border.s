| Changes the background colour in the middle of the field: colour 3 (blue)
| from the horizontal interrupt every 100 lines, colour 2 (red) again from
| the vertical interrupt. The planes show pattern 0, colour 1 (green).

	.equ	VDPDATA, 0xC00000
	.equ	VDPCTRL, 0xC00004

	.text
	.org	0
	.long	0x00FFFE00, start
	.rept	26
	.long	idle					| 2-27
	.endr
	.long	hint, idle, vint, idle			| 28-31
	.rept	32
	.long	idle					| 32-63
	.endr

	.org	0x100
	.ascii	"SEGA GENESIS    "
	.ascii	"(C)TEST 2024.JAN"
	.ascii	"BORDER TEST                                     "
	.ascii	"BORDER TEST                                     "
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
	lea	(VDPDATA).l,%a1
	move.w	#0x8014,(%a0)		| horizontal interrupt on
	move.w	#0x8164,(%a0)		| display and vertical interrupt on, mode 5
	move.w	#0x8230,(%a0)		| plane A at 0xC000
	move.w	#0x8407,(%a0)		| plane B at 0xE000
	move.w	#0x8578,(%a0)		| sprites at 0xF000
	move.w	#0x8702,(%a0)		| background colour 2
	move.w	#0x8A63,(%a0)		| horizontal interrupt every 100 lines
	move.w	#0x8C81,(%a0)		| 40 cells
	move.w	#0x8D3F,(%a0)		| horizontal scroll at 0xFC00
	move.w	#0x8F02,(%a0)		| auto-increment 2
	move.w	#0x9000,(%a0)		| 32 x 32 planes
	move.l	#0x40000000,(%a0)	| pattern 0: colour 1
	moveq	#15,%d0
1:	move.w	#0x1111,(%a1)
	dbra	%d0,1b
	move.l	#0xC0020000,(%a0)	| colours 1, 2, 3: green, red, blue
	move.w	#0x00E0,(%a1)
	move.w	#0x000E,(%a1)
	move.w	#0x0E00,(%a1)
	move.w	#0x2000,%sr
loop:
	bra.s	loop

hint:
	move.w	#0x8703,(VDPCTRL).l
	rte

vint:
	move.w	#0x8702,(VDPCTRL).l
	rte

idle:
	bra.s	idle
