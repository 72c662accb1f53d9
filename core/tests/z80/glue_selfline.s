; The Z80 moves its own lines through the window onto 0xA10000: entry 0x0000
; requests its bus (0xA11100), entry 0x0100 holds its reset (0xA11200). The
; marker write after it must wait until the 68000 lets the Z80 run again.
	.org 0
	di
	ld sp, 0x1F00
	call setbank
	ld a, 1
	ld (0x9100), a
	ld a, 0x11
	ld (0x0F00), a
	halt

	.org 0x100
	di
	ld sp, 0x1F00
	call setbank
	xor a
	ld (0x9200), a
	ld a, 0x22
	ld (0x0F00), a
	halt

; Bank 0xA10000: bits 15-23 are 0, 1, 0, 0, 0, 0, 1, 0, 1.
setbank:
	ld hl, 0x6000
	ld (hl), 0
	ld (hl), 1
	ld (hl), 0
	ld (hl), 0
	ld (hl), 0
	ld (hl), 0
	ld (hl), 1
	ld (hl), 0
	ld (hl), 1
	ret
