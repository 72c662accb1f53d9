; A write to the handler page at 0x4000 with interrupts enabled, followed by
; a second write; the interrupt handler marks itself with a write to 0x4002.
	.org 0
	jp main

	.org 0x38
	ld a, 0xEE
	ld (0x4002), a
	halt

	.org 0x100
main:
	ld sp, 0x1F00
	im 1
	ei
	ld a, 1
	ld (0x4000), a          ; at 0x0108; the test's hook acts here
	ld a, 2                 ; at 0x010B
	ld (0x4001), a
	halt
