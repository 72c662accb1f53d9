; Loaded and started by the vdp_z80dma cartridge. Points the bank window at
; the VDP (0xC00000) and, every few lines, starts a 68000-memory DMA to the
; colour RAM through the control port at 0x8004: a byte write 0x93 sets
; register 19 (the length) to 0x93, then 0xC0 and 0x80 make the two command
; words 0xC0C0 and 0x8080 (CRAM write with the DMA bit). The DMAs start while
; the Z80 catches up at a line's end. Counts them at 0x1F80.
	.org 0
	di
	ld sp, 0x1F00
	jp main

	.org 0x80
main:
	ld hl, 0x6000
	ld a, 0
	ld b, 7
bank0:
	ld (hl), a              ; address bits 15-21: 0
	djnz bank0
	ld a, 1
	ld (hl), a              ; bits 22 and 23: 1
	ld (hl), a
	xor a
	ld (0x1F80), a
loop:
	ld a, 0x93
	ld (0x8004), a
	ld a, 0xC0
	ld (0x8004), a
	ld a, 0x80
	ld (0x8004), a
	ld a, (0x1F80)
	inc a
	ld (0x1F80), a
	ld c, 4
delay:
	ld b, 0
wait:
	djnz wait
	dec c
	jr nz, delay
	jr loop
