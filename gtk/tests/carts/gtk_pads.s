| Reads both 3-button pads in a loop: pad 1's two bytes (TH high, TH low)
| go to work RAM 0xFF0000 and 0xFF0001, pad 2's to 0xFF0002 and 0xFF0003;
| the background colour (colour 0) is red while pad 1's A is held, else blue.
| The display is on, 40 cells wide, 28 rows, background colour entry 0.

	.include "picture.inc"

	.equ	PAD1, 0xA10003
	.equ	PAD2, 0xA10005

	.text
	VECTORS	sp=0x00FFFE00, entry=start, other=idle
	HEADER	"PAD TEST"
start:
	move.w	#0x2700,%sr
	lea	(VDPCTRL).l,%a0
	| no horizontal interrupt; display on, mode 5; background colour 0
	VDP_SETUP 0x8004, 0x8144, 0x8700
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
