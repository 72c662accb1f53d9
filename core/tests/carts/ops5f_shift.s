| Test routines for the shifts and rotates of opcode line E: every operation
| and size with the count in D1 (Dx AND 63), with the counts 1, 5 and 8 from
| the opcode, and the one-place memory forms in every addressing mode. The
| operand is D0 (register forms) or the word at A0-based addresses.

	.include "ops5f.inc"

	.macro	REGFORMS op, sz
	ONE	\op\()_\sz\()_r, \op\().\sz, %d1,%d0
	ONE	\op\()_\sz\()_q1, \op\().\sz, #1,%d0
	ONE	\op\()_\sz\()_q5, \op\().\sz, #5,%d0
	ONE	\op\()_\sz\()_q8, \op\().\sz, #8,%d0
	.endm

	.macro	MEMFORM op, form, ea
	ONE	\op\()_m_\form, \op\().w, \ea
	.endm

	.macro	OPFORMS op
	REGFORMS \op, b
	REGFORMS \op, w
	REGFORMS \op, l
	MEMFORM	\op, ind, (%a0)
	MEMFORM	\op, pi, (%a0)+
	MEMFORM	\op, pd, -(%a0)
	MEMFORM	\op, disp, 6(%a0)
	ONE	\op\()_m_idx, \op\().w, -4(%a0,%d1.w)
	MEMFORM	\op, absw, (0x8200).w
	MEMFORM	\op, absl, (0xFF0300).l
	.endm

	.irp	op,asl,asr,lsl,lsr,rol,ror,roxl,roxr
	OPFORMS	\op
	.endr

| The count register is the operand: the count is its value before.
	ONE	asl_l_same, asl.l, %d1,%d1
	ONE	roxr_w_same, roxr.w, %d1,%d1

	ENDTABLE
