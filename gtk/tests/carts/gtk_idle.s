| Does nothing at all after start-up: the tests set the video chip's
| registers and memories themselves between fields.

	.include "cart.inc"

	.text
	VECTORS	sp=0x00FFFE00, entry=start, other=start
	HEADER	"IDLE TEST"
start:
	move.w	#0x2700,%sr
1:	bra.s	1b
