| Test routines for the instructions of opcode lines 5, 6, A and F that
| test conditions or move the program counter: Bcc/BRA/BSR in both lengths,
| DBcc/DBRA, Scc/SF and the line-A and line-F traps. A branch routine leaves
| 1 in A6 when it fell through and 2 when it branched (LEA changes no flag).

	.include "ops5f.inc"

	.macro	BRANCH name, mnem
	TEST	\name\()_s
	\mnem\().s	1f
	lea	(1).w,%a6
	bra.s	2f
1:	lea	(2).w,%a6
2:
	ENDT	\name\()_s

	TEST	\name\()_w
	\mnem\().w	1f
	lea	(1).w,%a6
	bra.w	2f
1:	lea	(2).w,%a6
2:
	ENDT	\name\()_w
	.endm

	BRANCH	bt, bra
	.irp	cc,hi,ls,cc,cs,ne,eq,vc,vs,pl,mi,ge,lt,gt,le
	BRANCH	b\cc, b\cc
	.endr

	.macro	DBRANCH cc
	TEST	db\cc
	db\cc	%d0,1f
	lea	(1).w,%a6
	bra.s	2f
1:	lea	(2).w,%a6
2:
	ENDT	db\cc
	.endm

	.irp	cc,t,f,hi,ls,cc,cs,ne,eq,vc,vs,pl,mi,ge,lt,gt,le
	DBRANCH	\cc
	.endr

| A loop on itself: counts the low word of D0 down to 0xFFFF.
	TEST	dbra_self
1:	dbra	%d0,1b
	ENDT	dbra_self

	.irp	cc,t,f,hi,ls,cc,cs,ne,eq,vc,vs,pl,mi,ge,lt,gt,le
	TEST	s\cc\()_d0
	s\cc	%d0
	ENDT	s\cc\()_d0
	.endr

	TEST	st_a7m
	st	-(%a7)
	ENDT	st_a7m

	TEST	sf_a7p
	sf	(%a7)+
	ENDT	sf_a7p

	TEST	st_a0m
	st	-(%a0)
	ENDT	st_a0m

	TEST	sf_a0p
	sf	(%a0)+
	ENDT	sf_a0p

	TEST	st_ind
	st	(%a0)
	ENDT	st_ind

	TEST	sne_disp
	sne	3(%a0)
	ENDT	sne_disp

	TEST	shi_idx
	shi	-1(%a0,%d1.w)
	ENDT	shi_idx

	TEST	seq_absw
	seq	(0x8000).w
	ENDT	seq_absw

	TEST	st_absl
	st	(0xFF0200).l
	ENDT	st_absl

	TEST	sf_absl
	sf	(0xFF0200).l
	ENDT	sf_absl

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

	TEST	linea
	.word	0xA123
	ENDT	linea

	TEST	linea_fff
	.word	0xAFFF
	ENDT	linea_fff

	TEST	linef
	.word	0xF000
	ENDT	linef

| Short branches with the displacement bytes 0xFF and 0 (the word form),
| run through their handlers only.
	TEST	beq_ff
	.word	0x67FF
	ENDT	beq_ff

	TEST	beq_w0
	.word	0x6700, 0x0000
	ENDT	beq_w0

	ENDTABLE
