; Interrupt mode 1: the handler at 0x38 counts interrupts at 0x1000. The main
; program waits with interrupts disabled until 0x1010 is non-zero, then
; enables them at 0x0120 and counts loop passes at 0x1001.
	.org 0
	jp main

	.org 0x38
	push af
	ld a, (0x1000)
	inc a
	ld (0x1000), a
	pop af
	ei
	reti

	.org 0x100
main:
	ld sp, 0x1F00
	im 1
	di
wait:
	ld a, (0x1010)
	or a
	jr z, wait

	.org 0x120
	ei
	nop
	nop
count:
	ld hl, 0x1001
	inc (hl)
	jr count
