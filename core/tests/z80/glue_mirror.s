; RAM mirror: copies the byte at 0x0F05 (written by the 68000 at 0xA02F05),
; writes through the mirror at 0x2F00 and reads it back at 0x0F00.
	.org 0
	di
	ld sp, 0x1F00
	ld a, (0x0F05)
	ld (0x2F00), a
	ld a, (0x0F00)
	inc a
	ld (0x0F01), a
	halt
