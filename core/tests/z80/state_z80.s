; Sound program of the state_run cartridge. Streams a sawtooth to the DAC,
; churns its RAM at 0x1000-0x17FF with every register set (IX, IY and the
; alternate registers included), sums bytes read through the bank window,
; and on each field interrupt counts at 0x1F80 and retunes FM channel 1.
	.include "start.inc"
	START_IM1
	push af
	push hl
	ld hl, (0x1F80)
	inc hl
	ld (0x1F80), hl
	ld a, 0xA4
	ld (0x4000), a
	ld a, 0x22              ; block 4, F-number bits 10-8 = 2
	ld (0x4001), a
	ld a, 0xA0
	ld (0x4000), a
	ld a, l
	add a, a
	add a, a
	ld (0x4001), a          ; F-number low byte follows the field count
	ld a, 0x2A
	ld (0x4000), a          ; the main loop writes DAC data only
	pop hl
	pop af
	ei
	reti

	.org 0x100
main:
	ld hl, 0x6000
	ld b, 9
bank:
	ld (hl), 0              ; bank 0: the window shows the cartridge's start
	djnz bank
	ld a, 0x2A
	ld (0x4000), a
	ld ix, 0x1000
	ld iy, 0x1400
	ld bc, 0
	ld de, 0
	exx
	ld bc, 0x1234
	ld de, 0x8000
	ld hl, 0
	exx
	ei
loop:
	ld a, c
	add a, 5
	ld c, a
	ld (0x4001), a          ; DAC sample
	xor (iy+0)
	ld (ix+0), a
	ld (iy+1), c
	inc ix
	inc iy
	push ix
	pop hl
	ld a, h
	cp 0x14
	jr nz, noreset
	ld ix, 0x1000
	ld iy, 0x1400
noreset:
	exx
	ld a, (de)              ; a cartridge byte through the window
	add a, l
	ld l, a
	inc de
	set 7, d                ; stay inside the window
	res 6, d
	dec bc
	exx
	ex af, af'
	inc a
	ex af, af'
	ld b, 12
delay:
	djnz delay
	jr loop
