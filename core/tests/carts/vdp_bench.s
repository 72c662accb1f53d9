| A busy picture for the VDP benchmark: 256 patterns of pseudo-random
| pixels, both planes and the window filled with random cells (priorities,
| palettes and flips mixed), 80 sprites of 2x2 and 4x4 cells chained so that
| many share each line, per-line horizontal and per-2-cell vertical scroll.
| Every field the 68000 changes the scroll tables in work RAM and the
| vertical interrupt copies them to the VDP by DMA; a horizontal interrupt
| comes every 17 lines. While it waits for the next field the 68000 keeps
| working (a checksum over work RAM), never in a loop the run loop can skip.
	.equ	BENCH_Z80, 0
	.equ	BENCH_SPRITES, 0
	.equ	BENCH_IDLE, 0
	.include "bench_picture.inc"
