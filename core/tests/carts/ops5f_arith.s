| Test routines for the arithmetic and logical instructions of opcode lines
| 5 and 7-D: ADDQ/SUBQ, MOVEQ, OR/AND/EOR, ADD/SUB, ADDA/SUBA, ADDX/SUBX,
| CMP/CMPA/CMPM, MULU/MULS, DIVU/DIVS, ABCD/SBCD and EXG. Each routine is
| run by the test program with prepared registers (see ops5f.inc).

	.include "ops5f.inc"

| ---- ADDQ / SUBQ -----------------------------------------------------------

	TEST addqb1_d0
	addq.b	#1,%d0
	ENDT addqb1_d0

	TEST subqw1_d0
	subq.w	#1,%d0
	ENDT subqw1_d0

	TEST subqb1_d0
	subq.b	#1,%d0
	ENDT subqb1_d0

	TEST addql8_d0
	addq.l	#8,%d0
	ENDT addql8_d0

	TEST addqw1_a0
	addq.w	#1,%a0
	ENDT addqw1_a0

	TEST subql8_a0
	subq.l	#8,%a0
	ENDT subql8_a0

	TEST subqw8_a0
	subq.w	#8,%a0
	ENDT subqw8_a0

	TEST addqb3_a7p
	addq.b	#3,(%a7)+
	ENDT addqb3_a7p

	TEST addqb3_a7m
	addq.b	#3,-(%a7)
	ENDT addqb3_a7m

	TEST addqb3_a0p
	addq.b	#3,(%a0)+
	ENDT addqb3_a0p

	TEST addqb3_a0m
	addq.b	#3,-(%a0)
	ENDT addqb3_a0m

	TEST addql1_a0m
	addq.l	#1,-(%a0)
	ENDT addql1_a0m

	TEST subqw2_absw
	subq.w	#2,(0x8100).w
	ENDT subqw2_absw

	TEST addqw5_disp
	addq.w	#5,16(%a1)
	ENDT addqw5_disp

	TEST addqw5_idxw
	addq.w	#5,-2(%a1,%d1.w)
	ENDT addqw5_idxw

	TEST addqw5_idxl
	addq.w	#5,-2(%a1,%d1.l)
	ENDT addqw5_idxl

	TEST addql8_idxa
	addq.l	#8,4(%a1,%a2.w)
	ENDT addql8_idxa

	TEST addqb7_absl
	addq.b	#7,(0xFF0040).l
	ENDT addqb7_absl

	TEST subql1_ind
	subq.l	#1,(%a0)
	ENDT subql1_ind

| ---- MOVEQ ------------------------------------------------------------------

	TEST moveq_m1
	moveq	#-1,%d0
	ENDT moveq_m1

	TEST moveq_0
	moveq	#0,%d0
	ENDT moveq_0

	TEST moveq_m128
	moveq	#-128,%d5
	ENDT moveq_m128

	TEST moveq_127
	moveq	#127,%d7
	ENDT moveq_127

| ---- OR / AND / EOR ---------------------------------------------------------

	TEST eorl_d2d2
	eor.l	%d2,%d2
	ENDT eorl_d2d2

	TEST eorb_d2d2
	eor.b	%d2,%d2
	ENDT eorb_d2d2

	TEST eorw_d1d0
	eor.w	%d1,%d0
	ENDT eorw_d1d0

	TEST andw_imm0
	and.w	#0,%d0
	ENDT andw_imm0

	TEST orb_d1d1
	or.b	%d1,%d1
	ENDT orb_d1d1

	TEST orb_imm80
	or.b	#0x80,%d0
	ENDT orb_imm80

	TEST andl_d1d0
	and.l	%d1,%d0
	ENDT andl_d1d0

	TEST andl_imm
	and.l	#0x7FFF00FF,%d0
	ENDT andl_imm

	TEST orb_d0_a7p
	or.b	%d0,(%a7)+
	ENDT orb_d0_a7p

	TEST orb_d0_a7m
	or.b	%d0,-(%a7)
	ENDT orb_d0_a7m

	TEST orb_d0_a6m
	or.b	%d0,-(%a6)
	ENDT orb_d0_a6m

	TEST andl_d1_a0m
	and.l	%d1,-(%a0)
	ENDT andl_d1_a0m

	TEST andl_d1_a0p
	and.l	%d1,(%a0)+
	ENDT andl_d1_a0p

	TEST orl_d1_a0m
	or.l	%d1,-(%a0)
	ENDT orl_d1_a0m

	TEST orl_d1_ind
	or.l	%d1,(%a0)
	ENDT orl_d1_ind

	TEST eorw_d1_disp
	eor.w	%d1,-4(%a2)
	ENDT eorw_d1_disp

	TEST orw_absl_d0
	or.w	(0xFF0010).l,%d0
	ENDT orw_absl_d0

	TEST andb_pcd
	and.b	1f(%pc),%d0
	bra.s	2f
1:	.byte	0x3C, 0
2:
	ENDT andb_pcd

	TEST orw_pcidx
	or.w	1f(%pc,%d2.w),%d0
	bra.s	2f
1:	.word	0x1001, 0x0220, 0x4004
2:
	ENDT orw_pcidx

| ---- ADD / SUB --------------------------------------------------------------

	TEST subb_d3d3
	sub.b	%d3,%d3
	ENDT subb_d3d3

	TEST subl_d3d3
	sub.l	%d3,%d3
	ENDT subl_d3d3

	TEST addb_imm1
	add.b	#1,%d0
	ENDT addb_imm1

	TEST addw_imm1
	add.w	#1,%d0
	ENDT addw_imm1

	TEST subl_imm1
	sub.l	#1,%d0
	ENDT subl_imm1

	TEST subb_imm1
	sub.b	#1,%d0
	ENDT subb_imm1

	TEST addl_d1d0
	add.l	%d1,%d0
	ENDT addl_d1d0

	TEST subw_d1d0
	sub.w	%d1,%d0
	ENDT subw_d1d0

	TEST subb_a2d1			| SUB.B A2,D1: the low byte of A2
	.word	0x920A
	ENDT subb_a2d1

	TEST addb_a3d0			| ADD.B A3,D0
	.word	0xD00B
	ENDT addb_a3d0

	TEST addw_a3d0
	add.w	%a3,%d0
	ENDT addw_a3d0

	TEST subb_a7p
	sub.b	(%a7)+,%d0
	ENDT subb_a7p

	TEST addb_a7m
	add.b	-(%a7),%d0
	ENDT addb_a7m

	TEST addb_a6m
	add.b	-(%a6),%d0
	ENDT addb_a6m

	TEST addl_d1_a0m
	add.l	%d1,-(%a0)
	ENDT addl_d1_a0m

	TEST subl_d1_a0p
	sub.l	%d1,(%a0)+
	ENDT subl_d1_a0p

	TEST subl_d1_a0m
	sub.l	%d1,-(%a0)
	ENDT subl_d1_a0m

	TEST addw_d3_absl
	add.w	%d3,(0xFF0100).l
	ENDT addw_d3_absl

	TEST subl_disp_d0
	sub.l	4(%a1),%d0
	ENDT subl_disp_d0

	TEST addw_pcd
	add.w	1f(%pc),%d0
	bra.s	2f
1:	.word	0x1234
2:
	ENDT addw_pcd

	TEST addl_pcidx
	add.l	1f(%pc,%d2.w),%d0
	bra.s	2f
1:	.long	0x11111111, 0x22222222
2:
	ENDT addl_pcidx

	TEST subw_idx_d0
	sub.w	2(%a0,%d1.l),%d0
	ENDT subw_idx_d0

	TEST addb_absw_d0
	add.b	(0x8001).w,%d0
	ENDT addb_absw_d0

| ---- ADDA / SUBA ------------------------------------------------------------

	TEST addaw_d0a0
	adda.w	%d0,%a0
	ENDT addaw_d0a0

	TEST subaw_d0a0
	suba.w	%d0,%a0
	ENDT subaw_d0a0

	TEST addaw_a0a0
	adda.w	%a0,%a0
	ENDT addaw_a0a0

	TEST addaw_a0pa0
	adda.w	(%a0)+,%a0
	ENDT addaw_a0pa0

	TEST subal_a0ma0
	suba.l	-(%a0),%a0
	ENDT subal_a0ma0

	TEST addal_imm
	adda.l	#0x12345678,%a3
	ENDT addal_imm

	TEST addaw_imm
	adda.w	#0xFFFE,%a3
	ENDT addaw_imm

	TEST subal_d1a1
	suba.l	%d1,%a1
	ENDT subal_d1a1

| ---- ADDX / SUBX ------------------------------------------------------------

	TEST addxb_d1d0
	addx.b	%d1,%d0
	ENDT addxb_d1d0

	TEST addxw_d1d0
	addx.w	%d1,%d0
	ENDT addxw_d1d0

	TEST addxl_d1d0
	addx.l	%d1,%d0
	ENDT addxl_d1d0

	TEST subxb_d0d0
	subx.b	%d0,%d0
	ENDT subxb_d0d0

	TEST subxl_d1d0
	subx.l	%d1,%d0
	ENDT subxl_d1d0

	TEST subxl_a0a0
	subx.l	-(%a0),-(%a0)
	ENDT subxl_a0a0

	TEST addxb_a7a7
	addx.b	-(%a7),-(%a7)
	ENDT addxb_a7a7

	TEST addxw_a1a2
	addx.w	-(%a1),-(%a2)
	ENDT addxw_a1a2

| D0:D1 += D2:D3, then D4:D5 += D6:D7: Z ends set only if all is zero.
	TEST addx_chain
	add.l	%d3,%d1
	addx.l	%d2,%d0
	addx.l	%d7,%d5
	addx.l	%d6,%d4
	ENDT addx_chain

| D0:D1 -= D2:D3 with SUB and SUBX.
	TEST subx_chain
	sub.l	%d3,%d1
	subx.l	%d2,%d0
	ENDT subx_chain

| 96-bit negate of D0:D1:D2, low long first.
	TEST negx_chain
	neg.l	%d2
	negx.l	%d1
	negx.l	%d0
	ENDT negx_chain

| 64-bit memory add: (A0) += (A1), 8 bytes each, by pre-decrement.
	TEST addx_mem64
	addx.l	-(%a1),-(%a0)
	addx.l	-(%a1),-(%a0)
	ENDT addx_mem64

| ---- CMP / CMPA / CMPM ------------------------------------------------------

	TEST cmpb_d1d0
	cmp.b	%d1,%d0
	ENDT cmpb_d1d0

	TEST cmpw_d1d0
	cmp.w	%d1,%d0
	ENDT cmpw_d1d0

	TEST cmpl_d1d0
	cmp.l	%d1,%d0
	ENDT cmpl_d1d0

	TEST cmpb_a1d0			| CMP.B A1,D0: the low byte of A1
	.word	0xB009
	ENDT cmpb_a1d0

	TEST cmpaw_d0a0
	cmpa.w	%d0,%a0
	ENDT cmpaw_d0a0

	TEST cmpaw_imm
	cmpa.w	#0xFFFF,%a0
	ENDT cmpaw_imm

	TEST cmpal_d0a0
	cmpa.l	%d0,%a0
	ENDT cmpal_d0a0

	TEST cmpmb_a7
	cmpm.b	(%a7)+,(%a7)+
	ENDT cmpmb_a7

	TEST cmpml_a0
	cmpm.l	(%a0)+,(%a0)+
	ENDT cmpml_a0

	TEST cmpmb_a1a2
	cmpm.b	(%a1)+,(%a2)+
	ENDT cmpmb_a1a2

	TEST cmpmw_a1a2
	cmpm.w	(%a1)+,(%a2)+
	ENDT cmpmw_a1a2

	TEST cmpb_a7m
	cmp.b	-(%a7),%d0
	ENDT cmpb_a7m

	TEST cmpb_a3p
	cmp.b	(%a3)+,%d0
	ENDT cmpb_a3p

	TEST cmpl_imm
	cmp.l	#0x80000000,%d0
	ENDT cmpl_imm

| ---- MULU / MULS ------------------------------------------------------------

	TEST muluw_d1d0
	mulu.w	%d1,%d0
	ENDT muluw_d1d0

	TEST mulsw_d1d0
	muls.w	%d1,%d0
	ENDT mulsw_d1d0

	TEST mulsw_imm
	muls.w	#-3,%d2
	ENDT mulsw_imm

	TEST muluw_a0p
	mulu.w	(%a0)+,%d3
	ENDT muluw_a0p

| ---- DIVU / DIVS ------------------------------------------------------------

	TEST divuw_d1d0
	divu.w	%d1,%d0
	ENDT divuw_d1d0

	TEST divsw_d1d0
	divs.w	%d1,%d0
	ENDT divsw_d1d0

	TEST divuw_a0p
	divu.w	(%a0)+,%d0
	ENDT divuw_a0p

	TEST divsw_a0p
	divs.w	(%a0)+,%d0
	ENDT divsw_a0p

	TEST divsw_absl
	divs.w	(0xFF0020).l,%d0
	ENDT divsw_absl

| ---- ABCD / SBCD ------------------------------------------------------------

	TEST abcd_d1d0
	abcd	%d1,%d0
	ENDT abcd_d1d0

	TEST sbcd_d1d0
	sbcd	%d1,%d0
	ENDT sbcd_d1d0

	TEST abcd_a7a7
	abcd	-(%a7),-(%a7)
	ENDT abcd_a7a7

	TEST abcd_a0a1
	abcd	-(%a0),-(%a1)
	ENDT abcd_a0a1

	TEST sbcd_a0a1
	sbcd	-(%a0),-(%a1)
	ENDT sbcd_a0a1

| 32-bit decimal add, (A0) += (A1), four bytes from the low end.
	TEST abcd_chain
	abcd	-(%a1),-(%a0)
	abcd	-(%a1),-(%a0)
	abcd	-(%a1),-(%a0)
	abcd	-(%a1),-(%a0)
	ENDT abcd_chain

| ---- EXG --------------------------------------------------------------------

	TEST exg_d3a3
	exg	%d3,%a3
	ENDT exg_d3a3

	TEST exg_d2d2
	exg	%d2,%d2
	ENDT exg_d2d2

	TEST exg_a1a2
	exg	%a1,%a2
	ENDT exg_a1a2

	TEST exg_d1d6
	exg	%d1,%d6
	ENDT exg_d1d6

	TEST exg_d7a0
	exg	%d7,%a0
	ENDT exg_d7a0

	TEST exg_a5a5
	exg	%a5,%a5
	ENDT exg_a5a5

| ---- flags that an instruction may leave as they were ----------------------
| The first instruction's flags are read only through the second, which
| keeps them in some cases (a shift by a register count of 0, a divide
| overflow or by zero).

	TEST add_lsl
	add.l	%d0,%d1
	lsl.l	%d2,%d3
	ENDT add_lsl

	TEST add_asr
	add.l	%d0,%d1
	asr.w	%d2,%d3
	ENDT add_asr

	TEST add_asl
	add.l	%d0,%d1
	asl.b	%d2,%d3
	ENDT add_asl

	TEST add_lsr
	add.l	%d0,%d1
	lsr.l	%d2,%d3
	ENDT add_lsr

	TEST add_roxl
	add.l	%d0,%d1
	roxl.l	%d2,%d3
	ENDT add_roxl

	TEST and_divu
	and.l	%d0,%d1
	divu.w	%d2,%d3
	ENDT and_divu

	TEST moveq_divs
	moveq	#0,%d1
	divs.w	%d2,%d3
	ENDT moveq_divs

| ---- read-modify-write through the memory map -------------------------------
| The EXT port control register at 0xA1000D reads back what was written.

	TEST addb_io
	add.b	%d0,(0xA1000D).l
	ENDT addb_io

	TEST subw_io
	sub.w	%d3,(0xA1000C).l
	ENDT subw_io

	ENDTABLE
