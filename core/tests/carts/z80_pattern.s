| Loads the Z80 program e2e_pattern into the Z80 RAM with the bus requested
| and the reset held, releases both and waits in a loop with the vertical
| interrupt enabled in the VDP (the Z80 gets its field interrupt from it).
	.equ	Z80RAM, 0xA00000
	.equ	BUSREQ, 0xA11100
	.equ	RESET, 0xA11200
	.equ	VDPCTRL, 0xC00004

	.text
	.org	0
	.long	0x00FFF000
	.long	start
	.rept	28
	.long	hang
	.endr
	.long	vint			| 30: level 6
	.rept	33
	.long	hang
	.endr

	.org	0x100
	.ascii	"SEGA GENESIS    "
	.ascii	"(C)TEST 2024.JAN"
	.ascii	"Z80 PATTERN TEST                                "
	.ascii	"Z80 PATTERN TEST                                "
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
	move.w	#0x2700,%sr
	move.w	#0x0100,(BUSREQ).l	| take the Z80's bus
	move.w	#0x0000,(RESET).l	| and hold its reset
	lea	z80prog(%pc),%a0
	lea	(Z80RAM).l,%a1
	move.w	#z80end-z80prog-1,%d0
copy:
	move.b	(%a0)+,(%a1)+
	dbra	%d0,copy
	move.w	#0x8164,(VDPCTRL).l	| display on, vertical interrupt on
	move.w	#0x0100,(RESET).l	| let the Z80 out of reset
	move.w	#0x0000,(BUSREQ).l	| and give it its bus
	move.w	#0x2000,%sr
wait:
	bra.s	wait

vint:
	addq.w	#1,(0xFF8200).l
	rte

hang:
	bra.s	hang

z80prog:
	.incbin	"e2e_pattern.z80"
z80end:
	.balign	2
