| Floods the log: a loop that reads a byte of the invalid area and writes a
| byte into the cartridge area, thousands of times a field, counting its
| rounds at 0xFF0000 (long); the vertical interrupt reads a word of the
| invalid area once a field.
	.include "cart.inc"

	VECTORS	sp=0x00FFF000, entry=start, other=hang, level6=vint
	HEADER	"LOG FLOOD TEST"

start:
	move.w	#0x2700,%sr
	lea	(VDPCTRL).l,%a0
	move.w	#0x8164,(%a0)		| display, V-int
	clr.l	(0xFF0000).l
	move.w	#0x2000,%sr
flood:
	tst.b	(0xB00000).l		| an invalid fetch
	move.b	%d0,(0x000100).l	| a store into the cartridge
	addq.l	#1,(0xFF0000).l
	bra.s	flood

vint:	tst.w	(0xB00002).l		| once a field
	rte

hang:	bra.s	hang
