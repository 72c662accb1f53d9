| Plays a note on each sound chip and waits: a PSG square tone of 440 Hz on
| tone channel 0 at full volume, and an FM sine of 440 Hz on channel 1
| (algorithm 7 with operator 4 alone audible), both sides.
	.equ	YM_ADDR1, 0xA04000
	.equ	YM_DATA1, 0xA04001
	.equ	PSG, 0xC00011

	.macro	YM reg, val
	move.b	#\reg,(YM_ADDR1).l
	move.b	#\val,(YM_DATA1).l
	.endm

	.text
	.org	0
	.long	0x00FFF000
	.long	start
	.rept	62
	.long	hang
	.endr

	.org	0x100
	.ascii	"SEGA GENESIS    "
	.ascii	"(C)TEST 2024.JAN"
	.ascii	"SOUND NOTE TEST                                 "
	.ascii	"SOUND NOTE TEST                                 "
	.ascii	"GM 00000000-00"
	.word	0x0000
	.ascii	"J               "
	.long	0x00000000, 0x0003FFFF
	.long	0x00FF0000, 0x00FFFFFF
	.rept	0x40
	.byte	0x20
	.endr
	.ascii	"JUE             "

	.org	0x200
start:
	| PSG: tone period 254 (3579540 / (32 * 254) = 440.4 Hz), volume 0.
	move.b	#0x8E,(PSG).l
	move.b	#0x0F,(PSG).l
	move.b	#0x90,(PSG).l

	| FM channel 1.
	YM	0x22, 0x00		| LFO off
	YM	0x27, 0x00
	YM	0x2B, 0x00		| DAC off
	YM	0x28, 0x00		| key off
	YM	0xB0, 0x07		| algorithm 7, no feedback
	YM	0xB4, 0xC0		| both sides
	YM	0x30, 0x01		| operators 1, 3, 2: silent
	YM	0x34, 0x01
	YM	0x38, 0x01
	YM	0x40, 0x7F
	YM	0x44, 0x7F
	YM	0x48, 0x7F
	YM	0x3C, 0x01		| operator 4: multiple 1, loudest, instant attack
	YM	0x4C, 0x00
	YM	0x50, 0x1F
	YM	0x54, 0x1F
	YM	0x58, 0x1F
	YM	0x5C, 0x1F
	YM	0x60, 0x00
	YM	0x64, 0x00
	YM	0x68, 0x00
	YM	0x6C, 0x00
	YM	0x70, 0x00
	YM	0x74, 0x00
	YM	0x78, 0x00
	YM	0x7C, 0x00
	YM	0x80, 0x0F
	YM	0x84, 0x0F
	YM	0x88, 0x0F
	YM	0x8C, 0x0F
	| Block 4, F-number 1083: 1083 * 53267 * 8 / 2^20 = 440.1 Hz.
	YM	0xA4, 0x24
	YM	0xA0, 0x3B
	YM	0x28, 0xF0		| key on, all operators
hang:
	stop	#0x2700
	jmp	hang
