| Benchmark cartridge: silence with the tone chip's periods at 0x3FF (see
| bench_silent.inc).
	.include "cart.inc"
	.include "bench_silent.inc"
	BENCH_SILENT "BENCH SILENT 3FF", 1
