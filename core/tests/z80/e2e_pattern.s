; Loaded and started by the z80_pattern cartridge. Points the bank window at
; work RAM 0xFF8000, writes 16 pattern bytes to 0xFF8100 (byte i = 3i + 1),
; writes two YM2612 registers and a PSG byte, then counts its field
; interrupts at 0x1F80 and copies the count to 0xFF8110; 0xA5 at 0xFF8120
; marks the pattern as written.
	.include "start.inc"
	START_IM1
	push af
	ld a, (0x1F80)
	inc a
	ld (0x1F80), a
	pop af
	ei
	reti

	.org 0x80
main:
	ld hl, 0x6000
	ld b, 9
bank:
	ld (hl), 1
	djnz bank
	ld hl, 0x8100
	ld a, 1
	ld b, 16
fill:
	ld (hl), a
	inc hl
	add a, 3
	djnz fill
	ld a, 0x30
	ld (0x4000), a          ; part I register 0x30
	ld a, 0x71
	ld (0x4001), a
	ld a, 0x31
	ld (0x4002), a          ; part II register 0x31
	ld a, 0x5C
	ld (0x4003), a
	ld a, 0x9F
	ld (0x7F11), a          ; PSG: channel 0 silent
	ld a, 0xA5
	ld (0x8120), a
	ei
loop:
	ld a, (0x1F80)
	ld (0x8110), a
	jr loop
