| Immediate operations of opcode line 0: ORI, ANDI, SUBI, ADDI, EORI, CMPI on
| every destination kind, and ORI, ANDI, EORI to CCR and SR.
	.include "ops04.inc"

| Each operation on the eight destination kinds.
	KINDS	ori.b, "#0x80,"
	KINDS	ori.w, "#0x0000,"
	KINDS	ori.l, "#0x00ff00ff,"
	KINDS	andi.w, "#0x0000,"
	KINDS	andi.b, "#0xf0,"
	KINDS	andi.l, "#0x7fffffff,"
	KINDS	eori.b, "#0xff,"
	KINDS	eori.l, "#0x80000001,"
	KINDS	eori.w, "#0x5555,"
	KINDS	subi.b, "#0x01,"
	KINDS	subi.w, "#0x8000,"
	KINDS	subi.l, "#0x12345678,"
	KINDS	addi.w, "#0x0001,"
	KINDS	addi.l, "#0x00000001,"
	KINDS	addi.b, "#0x80,"
	KINDS	cmpi.w, "#0x8000,"
	KINDS	cmpi.b, "#0x05,"
	KINDS	cmpi.l, "#0x00000001,"
	KINDS	cmpi.b, "#0x01,"

| Condition-code forms: the sr as left.
	R	"ori #0xff,ccr"
	ori.b	#0xff,%ccr
	rts
	R	"andi #0x00,ccr"
	andi.b	#0x00,%ccr
	rts
	R	"andi #0xe4,ccr"
	andi.b	#0xe4,%ccr
	rts
	R	"eori #0x04,ccr"
	eori.b	#0x04,%ccr
	rts
	R	"eori #0xf1,ccr"
	eori.b	#0xf1,%ccr
	rts

| Status-register forms. Those that may leave supervisor mode return through
| A3 (the return address is on the supervisor stack): A2 = A7 before, D3 = sr
| after, A5 = A7 after (moves that leave the flags alone). The instruction is
| at the routine's start + 4.
	.macro	SRFORM name, mn, ops:vararg
	R	"\name"
	movea.l	(%a7),%a3
	movea.l	%a7,%a2
	\mn \ops
	move.w	%sr,%d3
	movea.l	%a7,%a5
	jmp	(%a3)
	.endm
	SRFORM	"andi #0xdfff,sr", andi.w, #0xdfff,%sr
	SRFORM	"eori #0x2000,sr", eori.w, #0x2000,%sr
	SRFORM	"ori #0x2000,sr", ori.w, #0x2000,%sr
	SRFORM	"ori #0x8715,sr", ori.w, #0x8715,%sr
	SRFORM	"andi #0xf8ff,sr", andi.w, #0xf8ff,%sr
	SRFORM	"eori #0x0700,sr", eori.w, #0x0700,%sr

| Read-modify-write through A7 and A6: D2 = the register after.
	R	"ori.b #1,(a7)+ step"
	move.l	%a7,%a1
	lea	SCR+0x20,%a7
	ori.b	#1,(%a7)+
	move.l	%a7,%d2
	move.l	%a1,%a7
	rts
	R	"ori.b #1,(a6)+ step"
	lea	SCR+0x20,%a6
	ori.b	#1,(%a6)+
	move.l	%a6,%d2
	rts

	OPS04_END
