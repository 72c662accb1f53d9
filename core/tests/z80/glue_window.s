; Reads two bytes through the bank window, points the window at work RAM by
; nine writes to the bank register and writes there, then writes to the
; YM2612 and the PSG.
	.org 0
	di
	ld sp, 0x1F00
	ld a, (0x8000)
	ld (0x0F02), a
	ld a, (0x8001)
	ld (0x0F03), a
	ld hl, 0x6FFF           ; any address of the bank register's range
	ld b, 9
bank:
	ld (hl), 1
	djnz bank
	ld a, 0x3C
	ld (0x8000), a          ; work RAM offset 0x8000
	ld a, 0x5A
	ld (0xFFFF), a          ; work RAM offset 0xFFFF
	ld a, 0x22
	ld (0x4000), a          ; YM2612 part I register 0x22
	ld a, 0x0F
	ld (0x4001), a
	ld a, 0x9F
	ld (0x7F11), a          ; PSG
	ld a, 1
	ld (0x0F04), a          ; done
	halt
