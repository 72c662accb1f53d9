| Benchmark cartridge: the busy picture scrolling line by line with 80
| sprites moving every field, the sound driver on the Z80, and a 68000 that
| waits for the next field in an idle loop once its updates are done.
	.equ	BENCH_Z80, 1
	.equ	BENCH_SPRITES, 1
	.equ	BENCH_IDLE, 1
	.include "bench_picture.inc"
