| A cartridge that switches the display on with a plain background and then
| waits for ever with interrupts masked, touching nothing: the tests set the
| video chip's registers and memories themselves between fields.
	.equ	VDPDATA, 0xC00000
	.equ	VDPCTRL, 0xC00004

	.org	0
	.long	0x00FFFE00, start
	.rept	62
	.long	other
	.endr

	.org	0x100
	.ascii	"SEGA GENESIS    "
	.ascii	"(C)TEST 2024.JAN"
	.ascii	"SVGA IDLE DOMESTIC"
	.org	0x150, 0x20
	.ascii	"SVGA IDLE OVERSEAS"
	.org	0x180, 0x20
	.ascii	"GM 12345678-01"
	.word	0
	.ascii	"J               "
	.long	0x00000000, 0x0003FFFF
	.long	0x00FF0000, 0x00FFFFFF
	.org	0x1F0, 0x20
	.ascii	"JUE"
	.org	0x200, 0x20

start:	move.w	#0x2700,%sr
	lea	VDPCTRL,%a0
	move.w	#0x8114,(%a0)		| display off, DMA on, 28 rows
	move.w	#0x8C81,(%a0)		| 40 cells
	move.w	#0x8F02,(%a0)		| increment 2
	move.w	#0x8701,(%a0)		| background colour 1
	move.l	#0xC0020000,(%a0)	| colour 1: white
	move.w	#0x0EEE,VDPDATA
	move.w	#0x8154,(%a0)		| display on
idle:	bra.s	idle
other:	bra.s	other
	.org	0x400
