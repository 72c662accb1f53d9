| Does nothing at all after start-up: the tests set the video chip's
| registers and memories themselves between fields.

	.text
	.org	0
	.long	0x00FFFE00, start
	.rept	62
	.long	start
	.endr

	.org	0x100
	.ascii	"SEGA GENESIS    "
	.ascii	"(C)TEST 2024.JAN"
	.ascii	"IDLE TEST                                       "
	.ascii	"IDLE TEST                                       "
	.ascii	"GM 00000000-00"
	.word	0
	.ascii	"J               "
	.long	0, 0x3FFFF, 0xFF0000, 0xFFFFFF
	.org	0x1F0
	.ascii	"JUE             "

	.org	0x200
start:
	move.w	#0x2700,%sr
1:	bra.s	1b
