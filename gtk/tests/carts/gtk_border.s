| Changes the background colour in the middle of the field: colour 3 (blue)
| from the horizontal interrupt every 100 lines, colour 2 (red) again from
| the vertical interrupt. The planes show pattern 0, colour 1 (green).

	.include "picture.inc"

	.text
	VECTORS	sp=0x00FFFE00, entry=start, other=idle, level4=hint, level6=vint
	HEADER	"BORDER TEST"
start:
	move.w	#0x2700,%sr
	lea	(VDPCTRL).l,%a0
	lea	(VDPDATA).l,%a1
	| horizontal interrupt on; display and vertical interrupt on, mode 5;
	| background colour 2; then a horizontal interrupt every 100 lines,
	| horizontal scroll at 0xFC00 and 32 x 32 planes
	VDP_SETUP 0x8014, 0x8164, 0x8702, 0x8A63, 0x8D3F, 0x9000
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
