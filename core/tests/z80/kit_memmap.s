; Walks the memory map: RAM and its mirror, handler pages, and instruction
; fetches at 0xA200 that come from RAM 0x0200 through the mirrored fetch map.
	.org 0
	di
	ld sp, 0x1F00
	ld a, 0x5A
	ld (0x3000), a          ; RAM 0x1000 through the mirror
	ld a, (0x1000)
	inc a
	ld (0x1001), a          ; 0x5B
	ld a, 0xC3
	ld (0x4000), a          ; handler write
	ld a, (0x4001)          ; handler read
	ld (0x1002), a
	ld hl, 0x8123
	ld (hl), 0x99           ; handler write in the upper half
	jp 0xA200               ; runs the code at 0x0200
back:
	ld (0x1004), a
	halt

	.org 0x200
far:
	ld a, 0x77
	ld (0x1003), a
	jp back
