| Loads the Z80 program e2e_pattern into the Z80 RAM with the bus requested
| and the reset held, releases both and waits in a loop with the vertical
| interrupt enabled in the VDP (the Z80 gets its field interrupt from it).
	.include "cart.inc"

	VECTORS	sp=0x00FFF000, entry=start, other=hang, level6=vint
	HEADER	"Z80 PATTERN TEST"

start:
	move.w	#0x2700,%sr
	Z80_LOAD
	move.w	#0x8164,(VDPCTRL).l	| display on, vertical interrupt on
	Z80_START
	move.w	#0x2000,%sr
wait:
	bra.s	wait

vint:
	addq.w	#1,(0xFF8200).l
	rte

hang:
	bra.s	hang

	Z80_PROGRAM "e2e_pattern.z80"
