| A cartridge for Europe alone (so that the detection picks PAL) that turns
| on the 30-row picture once at start-up and then does nothing: the tests
| change the register themselves afterwards.

	.equ	VDPCTRL, 0xC00004

	.text
	.org	0
	.long	0x00FFFE00, start
	.rept	62
	.long	start
	.endr

	.org	0x100
	.ascii	"SEGA GENESIS    "
	.ascii	"(C)TEST 2024.JAN"
	.ascii	"PAL 240 TEST                                    "
	.ascii	"PAL 240 TEST                                    "
	.ascii	"GM 00000000-00"
	.word	0
	.ascii	"J               "
	.long	0, 0x3FFFF, 0xFF0000, 0xFFFFFF
	.org	0x1F0
	.ascii	"E               "

	.org	0x200
start:
	move.w	#0x2700,%sr
	move.w	#0x814C,(VDPCTRL).l	| display on, mode 5, 30 rows
1:	bra.s	1b
