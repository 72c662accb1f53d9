| Benchmark cartridge: silence with the tone chip's periods as they come up
| (see bench_silent.inc).
	.include "cart.inc"
	.include "bench_silent.inc"
	BENCH_SILENT "BENCH SILENT", 0
