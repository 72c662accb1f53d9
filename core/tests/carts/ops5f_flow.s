| Test routines for the instructions of opcode lines 5, 6, A and F that
| test conditions or move the program counter: Bcc/BRA/BSR in both lengths,
| DBcc/DBRA, Scc/SF and the line-A and line-F traps. A branch routine leaves
| 1 in A6 when it fell through and 2 when it branched (LEA changes no flag).

	.include "ops5f.inc"

| A routine around the branch `mn ops` to 1f: A6 = 1 when it falls through,
| 2 when it branches; `len` is the size of the branch over the taken path.
	.macro	TAKEN name, len, mn, ops:vararg
	TEST	\name
	\mn	\ops
	lea	(1).w,%a6
	bra.\len	2f
1:	lea	(2).w,%a6
2:
	ENDT	\name
	.endm

	.macro	BRANCH name, mnem
	TAKEN	\name\()_s, s, \mnem\().s, 1f
	TAKEN	\name\()_w, w, \mnem\().w, 1f
	.endm

	BRANCH	bt, bra
	.irp	cc,hi,ls,cc,cs,ne,eq,vc,vs,pl,mi,ge,lt,gt,le
	BRANCH	b\cc, b\cc
	.endr

	.macro	DBRANCH cc
	TAKEN	db\cc, s, db\cc, %d0,1f
	.endm

	.irp	cc,t,f,hi,ls,cc,cs,ne,eq,vc,vs,pl,mi,ge,lt,gt,le
	DBRANCH	\cc
	.endr

| A loop on itself: counts the low word of D0 down to 0xFFFF.
	TEST	dbra_self
1:	dbra	%d0,1b
	ENDT	dbra_self

	.irp	cc,t,f,hi,ls,cc,cs,ne,eq,vc,vs,pl,mi,ge,lt,gt,le
	ONE	s\cc\()_d0, s\cc, %d0
	.endr

	ONE	st_a7m, st, -(%a7)
	ONE	sf_a7p, sf, (%a7)+
	ONE	st_a0m, st, -(%a0)
	ONE	sf_a0p, sf, (%a0)+
	ONE	st_ind, st, (%a0)
	ONE	sne_disp, sne, 3(%a0)
	ONE	shi_idx, shi, -1(%a0,%d1.w)
	ONE	seq_absw, seq, (0x8000).w
	ONE	st_absl, st, (0xFF0200).l
	ONE	sf_absl, sf, (0xFF0200).l

	TEST	bsr_s
	bsr.s	1f
	lea	(1).w,%a6
1:
	ENDT	bsr_s

	TEST	bsr_w
	bsr.w	1f
	lea	(1).w,%a6
1:
	ENDT	bsr_w

	ONE	linea, .word, 0xA123
	ONE	linea_fff, .word, 0xAFFF
	ONE	linef, .word, 0xF000

| Short branches with the displacement bytes 0xFF and 0 (the word form),
| run through their handlers only.
	ONE	beq_ff, .word, 0x67FF
	ONE	beq_w0, .word, 0x6700, 0x0000

	ENDTABLE
