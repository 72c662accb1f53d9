; The sound driver of the benchmark cartridges, the way a game's Z80 driver
; keeps the sound chips busy: it sets up five FM voices and the DAC, then
; streams DAC samples from the 68000's ROM through the bank window
; (0x8000-0xFFFF of bank 1: 68000 0x008000-0x00FFFF) without a pause, and
; once a field (its interrupt) steps a short tune: new notes on the five FM
; channels, keys on and off, a carrier's level and the three PSG tones. One
; channel falls silent between its notes, one operator is never heard.
; Before each FM register write it waits for the chip's busy flag.
;
; RAM: 0x1F00 field flag, 0x1F01 step counter, 0x1F02 DAC pointer.
	.equ	TICK, 0x1F00
	.equ	STEP, 0x1F01
	.equ	DACPTR, 0x1F02
	.equ	YM1, 0x4000
	.equ	YM2, 0x4002
	.equ	BANK, 0x6000
	.equ	PSG, 0x7F11

	.include "start.inc"
	START_IM1
	push af
	ld a, 1
	ld (TICK), a
	pop af
	ei
	reti

	.org 0x80
main:
	ld hl, BANK             ; bank 1: one bit set, then eight clear
	ld (hl), 1
	ld b, 8
bank:
	ld (hl), 0
	djnz bank
	ld hl, init
initlp:
	ld a, (hl)
	cp 0xFF
	jr z, initend
	inc hl
	ld b, (hl)
	inc hl
	ld c, (hl)
	inc hl
	call ymw
	jr initlp
initend:
	xor a
	ld (TICK), a
	ld (STEP), a
	ld de, 0x8000
	ei

; The DAC stream: register 0x2A then the next sample, about every 250
; T-states; the tune steps when the field interrupt has come.
loop:
	ld a, (TICK)
	or a
	jr z, dac
	ld (DACPTR), de
	call step
	ld de, (DACPTR)
dac:
	ld a, 0x2A
	ld (YM1), a
	ld a, (de)
	ld (YM1 + 1), a
	inc de
	set 7, d
	ld b, 10
delay:
	djnz delay
	jr loop

; Writes register b, value c of part a (0 or 2) once the chip is not busy.
ymw:
	push hl
	ld hl, YM1
	add a, l
	ld l, a
wbusy:
	ld a, (YM1)
	rla
	jr c, wbusy
	ld (hl), b
	inc hl
	ld (hl), c
	pop hl
	ret

; A = the part's number (0 or 2).
	.macro	PART part
	.if \part
	ld a, \part
	.else
	xor a
	.endif
	.endm

; Channel a of part `part`: the note at hl, F-number high then low.
	.macro	NOTE part
	ld c, (hl)
	inc hl
	push hl
	add a, 0xA4
	ld b, a
	PART	\part
	call ymw
	pop hl
	ld c, (hl)
	ld a, b
	sub 4
	ld b, a
	PART	\part
	call ymw
	.endm

; Channel a of part `part`: the carrier's total level from the step (e).
	.macro	LEVEL part
	add a, 0x4C
	ld b, a
	ld a, e
	add a, a
	and 0x1F
	ld c, a
	PART	\part
	call ymw
	.endm

; One step of the tune (s = the step counter before it counts on).
step:
	xor a
	ld (TICK), a
	ld a, (STEP)
	inc a
	ld (STEP), a
	ld e, a
	; notes: channel n plays note (s + 3n) & 15
	ld d, 0                 ; channel 0-4
note:
	ld a, d
	add a, a
	add a, d
	add a, e
	and 15
	add a, a
	ld hl, notes
	add a, l
	ld l, a
	jr nc, 1f
	inc h
1:
	ld a, d                 ; part and channel within the part
	cp 3
	jr c, 2f
	sub 3
	NOTE	2
	jr 3f
2:
	NOTE	0
3:
	; the carrier's level follows the step
	ld a, d
	cp 3
	jr c, 4f
	sub 3
	LEVEL	2
	jr 5f
4:
	LEVEL	0
5:
	inc d
	ld a, d
	cp 5
	jr nz, note
	; keys: on at steps 0 mod 8, off at 4 mod 8
	ld a, e
	and 7
	jr z, keyon
	cp 4
	jr nz, psg
	ld c, 0x00
	jr keys
keyon:
	ld c, 0xF0
keys:
	ld hl, keytab
	ld d, 5
keylp:
	ld a, (hl)
	or c
	push bc
	ld c, a
	ld b, 0x28
	xor a
	call ymw
	pop bc
	inc hl
	dec d
	jr nz, keylp
psg:
	; PSG: tone n gets period (s * (n + 1)) & 0x3FF and volume s & 15
	ld hl, PSG
	ld d, 0
psglp:
	ld a, d
	rrca
	rrca
	rrca
	ld b, a                 ; channel bits 5-6
	ld a, e
	ld c, d
	inc c
psgmul:
	dec c
	jr z, 6f
	add a, e
	jr psgmul
6:
	and 0x0F
	or b
	or 0x80
	ld (hl), a
	ld a, e
	rrca
	rrca
	and 0x3F
	ld (hl), a
	ld a, e
	and 0x0F
	or b
	or 0x90
	ld (hl), a
	inc d
	ld a, d
	cp 3
	jr nz, psglp
	ret

keytab:
	.byte 0, 1, 2, 4, 5

; Sixteen notes as (block << 3 | F-number high, F-number low).
notes:
	.byte 0x22, 0x69, 0x22, 0x8E, 0x22, 0xB5, 0x22, 0xDE
	.byte 0x23, 0x0A, 0x23, 0x37, 0x23, 0x68, 0x23, 0x9B
	.byte 0x23, 0xD1, 0x24, 0x0A, 0x24, 0x47, 0x24, 0x87
	.byte 0x2A, 0x69, 0x2A, 0x8E, 0x2A, 0xB5, 0x2A, 0xDE

; Set-up writes as (part, register, value), ending with 0xFF: LFO, DAC on,
; then five voices with different algorithms and feedback on both sides.
	.macro	VOICE part, ch, alg
	.byte	\part, 0x30 + \ch, 0x71, \part, 0x34 + \ch, 0x0D
	.byte	\part, 0x38 + \ch, 0x33, \part, 0x3C + \ch, 0x01
	.byte	\part, 0x40 + \ch, 0x23, \part, 0x44 + \ch, 0x2D
	.byte	\part, 0x48 + \ch, 0x26, \part, 0x4C + \ch, 0x00
	.byte	\part, 0x50 + \ch, 0x5F, \part, 0x54 + \ch, 0x99
	.byte	\part, 0x58 + \ch, 0x5F, \part, 0x5C + \ch, 0x94
	.byte	\part, 0x60 + \ch, 0x05, \part, 0x64 + \ch, 0x05
	.byte	\part, 0x68 + \ch, 0x85, \part, 0x6C + \ch, 0x07
	.byte	\part, 0x70 + \ch, 0x02, \part, 0x74 + \ch, 0x02
	.byte	\part, 0x78 + \ch, 0x02, \part, 0x7C + \ch, 0x02
	.byte	\part, 0x80 + \ch, 0x11, \part, 0x84 + \ch, 0x11
	.byte	\part, 0x88 + \ch, 0x11, \part, 0x8C + \ch, 0xA6
	.byte	\part, 0x90 + \ch, 0x00, \part, 0x94 + \ch, 0x00
	.byte	\part, 0x98 + \ch, 0x00, \part, 0x9C + \ch, 0x00
	.byte	\part, 0xB0 + \ch, 0x30 + \alg, \part, 0xB4 + \ch, 0xC3
	.endm
init:
	.byte	0, 0x22, 0x0A, 0, 0x27, 0x00, 0, 0x2B, 0x80
	VOICE	0, 0, 4
	VOICE	0, 1, 2
	VOICE	0, 2, 7
	VOICE	2, 0, 5
	VOICE	2, 1, 0
	VOICE	2, 2, 3
	.byte	2, 0xB6, 0xC0
	; channel 5 dies away at once when keyed off (then is silent until the
	; next key on), and channel 2's operator 3 is silent throughout
	.byte	2, 0x81, 0xFF, 2, 0x85, 0xFF, 2, 0x89, 0xFF, 2, 0x8D, 0xFF
	.byte	0, 0x45, 0x7F
	.byte	0xFF
