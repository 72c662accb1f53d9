| Status-register and user-stack-pointer moves: MOVE SR,<ea>, MOVE <ea>,CCR,
| MOVE <ea>,SR, MOVE An,USP and MOVE USP,An.
	.include "ops04.inc"

| MOVE SR on the eight destination kinds (A0, D0, D1 as ops04_harness.h).
	KINDS	move.w, "%sr,"

| MOVE to CCR and to SR from every source kind (A1, D1, D2 as in the MOVE
| tests; the program-counter kinds read the word 0xA71F, the immediates are
| the same).
	.macro	TOSR reg
	T	move.w, %d1,\reg
	SOURCES	move.w, \reg
	.endm
	TOSR	%ccr
	TOSR	%sr
pcw1:	.word	0xA71F
	T	move.w, pcw1(%pc),%ccr
	T	move.w, pcw1-4(%pc,%d2.w),%ccr
	T	move.w, #0xA71F,%ccr
pcw2:	.word	0xA71F
	T	move.w, pcw2(%pc),%sr
	T	move.w, pcw2-4(%pc,%d2.w),%sr
	T	move.w, #0xA71F,%sr

| Through A7: D2 = A7 after.
	A7STEP	"move (a7)+,ccr step", SCR+0x20, move.w, (%a7)+,%ccr
	R	"move sr,-(a7) step"
	move.l	%a7,%a1
	lea	SCR+0x20,%a7
	move.w	%sr,-(%a7)
	move.l	%a7,%d2
	move.l	%a1,%a7
	rts

| MOVE to SR that clears S: returns through A3. A2 = A7 before, D3 = sr
| after, A5 = A7 after.
	R	"move d1,sr to user"
	movea.l	(%a7),%a3
	movea.l	%a7,%a2
	move.w	%d1,%sr
	move.w	%sr,%d3
	movea.l	%a7,%a5
	jmp	(%a3)
| A pending interrupt is not taken by the MOVE itself: D3 = exceptions seen
| right after it.
	R	"move #0x2000,sr pending"
	move.w	#0x2000,%sr
	move.w	(EXCCNT).w,%d3
	rts

| USP moves.
	T	move.l, %a3,%usp
	T	move.l, %usp,%a3
	R	"usp round trip"
	move.l	%a3,%usp
	move.l	%usp,%a2
	rts
	R	"move usp,a7"
	movea.l	%a7,%a3
	move.l	%usp,%a7
	movea.l	%a7,%a2
	movea.l	%a3,%a7
	rts

	OPS04_END
