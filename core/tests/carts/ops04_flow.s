| Program flow and system control: JSR, JMP, LEA, PEA, RTS, RTR, RTE, LINK,
| UNLK, TRAP, TRAPV, CHK, NOP and STOP.
	.include "ops04.inc"

| A call target: D5 = the return address pushed, D6 = A7 at entry.
	R	"jtarget"
jtarget:
	move.l	(%a7),%d5
	move.l	%a7,%d6
	rts

| JSR on every kind, then back here: A0, A1 and D1 point at jtarget as the
| test sets them.
	T	jsr, (%a0)
	T	jsr, 0x10(%a0)
	T	jsr, 2(%a0,%d1.w)
	T	jsr, (jtarget).w
	T	jsr, (jtarget).l
	T	jsr, jtarget(%pc)
	R	"jsr pc index"
	jsr	1f(%pc,%d1.w)
	rts
1:	move.l	(%a7),%d5
	move.l	%a7,%d6
	rts

| JMP: the target returns straight to the caller of the routine.
	T	jmp, (%a0)
	T	jmp, 0x10(%a0)
	T	jmp, 2(%a0,%d1.w)
	T	jmp, (jtarget).l
	T	jmp, jtarget(%pc)
	R	"jmp pc index"
	jmp	1f(%pc,%d1.w)
	.word	0x4AFC			| ILLEGAL: never reached
1:	move.l	%a7,%d6
	rts
	R	"jmp (0x8000).w"
	jmp	(0x8000).w

| JSR 4(A7) and PEA (A7) with A7 = A0; code at A0 + 4 in work RAM.
	A0STACK	"jsr 4(a7)"
	jsr	4(%a7)
	A0STACK_END
	A0STACK	"pea (a7)"
	pea	(%a7)
	movea.l	%a7,%a2
	A0STACK_END
| PEA on every kind: A2 = the address pushed, A3 = A7 after the PEA.
	.macro	PEAT ops:vararg
	R	"pea \ops"
	pea	\ops
	movea.l	%a7,%a3
	movea.l	(%a7)+,%a2
	rts
	.endm
	PEAT	(%a0)
	PEAT	-2(%a0)
	PEAT	-2(%a0,%d1.w)
	PEAT	(0x8000).w
	PEAT	(0x123456).l
	R	"pea pc"
1:	pea	1b(%pc)
	movea.l	(%a7)+,%a2
	rts
	R	"pea pc index"
1:	pea	1b(%pc,%d1.w)
	movea.l	(%a7)+,%a2
	rts

| LEA into A2 on every kind; the program-counter forms point at the routine's
| own start (plus D1).
	T	lea, (%a0),%a2
	T	lea, -2(%a0),%a2
	T	lea, -2(%a0,%d1.w),%a2
	T	lea, -2(%a0,%d1.l),%a2
	T	lea, (0x8000).w,%a2
	T	lea, (0x123456).l,%a2
	R	"lea pc"
1:	lea	1b(%pc),%a2
	rts
	R	"lea pc index"
1:	lea	1b(%pc,%d1.w),%a2
	rts
| Calls code that the test put in work RAM at A1.
	R	"call a1"
	jsr	(%a1)
	rts

| RTR and RTE from a frame built here: D1 = the word popped into sr.
	R	"rtr frame"
	pea	1f(%pc)
	move.w	%d1,-(%a7)
	rtr
1:	move.w	%sr,%d3
	movea.l	%a7,%a2
	rts
	R	"rte frame"
	movea.l	(%a7),%a3
	pea	1f(%pc)
	move.w	%d1,-(%a7)
	rte
1:	move.w	%sr,%d3
	movea.l	%a7,%a2
	jmp	(%a3)
	T	rte

| Traps.
	T	trap, #0
	T	trap, #3
	T	trap, #14
	T	trapv
	T	nop

| CHK.W on every source kind against D0 (bound from D1, A1's memory or the
| immediate).
	T	chk.w, %d1,%d0
	SOURCES	chk.w, %d0
pcb10:	.word	10
	T	chk.w, pcb10(%pc),%d0
pcb11:	.word	10
	T	chk.w, pcb11-4(%pc,%d2.w),%d0
	T	chk.w, #10,%d0
	T	chk.w, #-16,%d0

| LINK and UNLK on a stack at A0: A1 = A6 after LINK, A2 = A7 after LINK,
| D5 = A6 after UNLK, D4 = A7 after UNLK.
	.macro	LINKT name, disp
	A0STACK	"\name"
	link	%a6,#\disp
	movea.l	%a6,%a1
	movea.l	%a7,%a2
	unlk	%a6
	move.l	%a6,%d5
	move.l	%a7,%d4
	A0STACK_END
	.endm
	LINKT	"link a6,#-8", -8
	LINKT	"link a6,#0x10", 0x10
	A0STACK	"link a7,#0"
	link	%a7,#0
	movea.l	%a7,%a2
	unlk	%a7
	move.l	%a7,%d4
	A0STACK_END
	A0STACK	"unlk a7"
	unlk	%a7
	move.l	%a7,%d4
	A0STACK_END

| STOP.
	R	"stop #0x2300"
	stop	#0x2300
	rts
	R	"stop #0x2500"
	stop	#0x2500
	rts
	R	"stop #0x0300"
	stop	#0x0300
	rts

	OPS04_END
