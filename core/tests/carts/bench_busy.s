| Benchmark cartridge: the busy picture with the sound driver on the Z80,
| and a 68000 that works all field (a checksum over work RAM while it waits
| for the vertical interrupt).
	.equ	BENCH_Z80, 1
	.equ	BENCH_SPRITES, 0
	.equ	BENCH_IDLE, 0
	.include "bench_picture.inc"
