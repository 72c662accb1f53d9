| Benchmark cartridge: the sound driver on the Z80 streams DAC samples and
| plays its tune, over a plain picture (one plane of 64 patterns, scrolled a
| pixel each field); the 68000 waits for each field in an idle loop.
	.include "cart.inc"
	.include "bench.inc"

	VECTORS	sp=0x00FFF000, entry=start, other=hang, level6=vint
	HEADER	"BENCH MUSIC"

	.equ	FLAG, 0x8020
	.equ	SCROLL, 0x8022

start:	move.w	#0x2700,%sr
	Z80_LOAD
	lea	VDPCTRL,%a0
	lea	VDPDATA,%a1
	lea	regs(%pc),%a2
	moveq	#(regs_end-regs)/2-1,%d0
setreg:	move.w	(%a2)+,(%a0)
	dbra	%d0,setreg
	move.l	#0xC0000000,(%a0)	| palette 0: a ramp
	moveq	#15,%d0
	moveq	#0,%d1
col:	move.w	%d1,(%a1)
	addi.w	#0x0124,%d1
	andi.w	#0x0EEE,%d1
	dbra	%d0,col
	move.l	#0x40200000,(%a0)	| patterns 1-64 from the sample bytes
	lea	(0x8000).l,%a2
	move.w	#1023,%d0
pat:	move.w	(%a2)+,(%a1)
	dbra	%d0,pat
	move.l	#0x40000003,(%a0)	| plane A at 0xC000: patterns 1-64 over and over
	move.w	#2047,%d0
	moveq	#0,%d1
cel:	move.w	%d1,%d2
	andi.w	#63,%d2
	addq.w	#1,%d2
	move.w	%d2,(%a1)
	addq.w	#1,%d1
	dbra	%d0,cel
	clr.w	FLAG.w
	clr.w	SCROLL.w
	Z80_START
	move.w	#0x2000,%sr
main:	tst.w	FLAG.w			| waits for the vertical interrupt
	beq.s	main
	clr.w	FLAG.w
	addq.w	#1,SCROLL.w
	move.l	#0x6C000002,(%a0)	| horizontal scroll at 0xAC00
	move.w	SCROLL.w,(%a1)
	bra.s	main

vint:	move.w	#1,FLAG.w
	rte

hang:	bra.s	hang

regs:	.word	0x8004, 0x8174, 0x8230, 0x8407, 0x8C81, 0x8D2B, 0x8F02, 0x9001
regs_end:

	BENCH_DRIVER
