| Code for the tests of the stopped 68000: snippets at fixed addresses that
| lead into a STOP, and interrupt routines that count in D6 and D4.
	.include "cart.inc"

	VECTORS	sp=0x00FFFE00, entry=start, other=vec_other, level4=vec_level4, level6=vec_level6
	HEADER	"CPU STOP TEST", 0x003FFFFF

	.org	0x200
start:	bra.s	start
vec_other:
	bra.s	vec_other

| straight code into a STOP with mask 3, then what the interrupt returns to
	.org	0x300
	moveq	#1,%d0
	stop	#0x2300
	addq.w	#1,%d1
L308:	bra.s	L308

| a STOP with mask 5 on its own
	.org	0x320
	stop	#0x2500
	addq.w	#1,%d1
L326:	bra.s	L326

| code without a STOP
	.org	0x340
	moveq	#7,%d2
L342:	bra.s	L342

| copied to work RAM: a STOP with mask 3, then a loop
	.org	0x360
ramcode:
	stop	#0x2300
	addq.w	#1,%d1
L366:	bra.s	L366
ramcode_end:

vec_level6:
	addq.w	#1,%d6
	rte
vec_level4:
	addq.w	#1,%d4
	rte
