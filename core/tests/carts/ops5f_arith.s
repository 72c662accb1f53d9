| Test routines for the arithmetic and logical instructions of opcode lines
| 5 and 7-D: ADDQ/SUBQ, MOVEQ, OR/AND/EOR, ADD/SUB, ADDA/SUBA, ADDX/SUBX,
| CMP/CMPA/CMPM, MULU/MULS, DIVU/DIVS, ABCD/SBCD and EXG. Each routine is
| run by the test program with prepared registers (see ops5f.inc).

	.include "ops5f.inc"

| ---- ADDQ / SUBQ -----------------------------------------------------------

	ONE	addqb1_d0, addq.b, #1,%d0
	ONE	subqw1_d0, subq.w, #1,%d0
	ONE	subqb1_d0, subq.b, #1,%d0
	ONE	addql8_d0, addq.l, #8,%d0
	ONE	addqw1_a0, addq.w, #1,%a0
	ONE	subql8_a0, subq.l, #8,%a0
	ONE	subqw8_a0, subq.w, #8,%a0
	ONE	addqb3_a7p, addq.b, #3,(%a7)+
	ONE	addqb3_a7m, addq.b, #3,-(%a7)
	ONE	addqb3_a0p, addq.b, #3,(%a0)+
	ONE	addqb3_a0m, addq.b, #3,-(%a0)
	ONE	addql1_a0m, addq.l, #1,-(%a0)
	ONE	subqw2_absw, subq.w, #2,(0x8100).w
	ONE	addqw5_disp, addq.w, #5,16(%a1)
	ONE	addqw5_idxw, addq.w, #5,-2(%a1,%d1.w)
	ONE	addqw5_idxl, addq.w, #5,-2(%a1,%d1.l)
	ONE	addql8_idxa, addq.l, #8,4(%a1,%a2.w)
	ONE	addqb7_absl, addq.b, #7,(0xFF0040).l
	ONE	subql1_ind, subq.l, #1,(%a0)

| ---- MOVEQ ------------------------------------------------------------------

	ONE	moveq_m1, moveq, #-1,%d0
	ONE	moveq_0, moveq, #0,%d0
	ONE	moveq_m128, moveq, #-128,%d5
	ONE	moveq_127, moveq, #127,%d7

| ---- OR / AND / EOR ---------------------------------------------------------

	ONE	eorl_d2d2, eor.l, %d2,%d2
	ONE	eorb_d2d2, eor.b, %d2,%d2
	ONE	eorw_d1d0, eor.w, %d1,%d0
	ONE	andw_imm0, and.w, #0,%d0
	ONE	orb_d1d1, or.b, %d1,%d1
	ONE	orb_imm80, or.b, #0x80,%d0
	ONE	andl_d1d0, and.l, %d1,%d0
	ONE	andl_imm, and.l, #0x7FFF00FF,%d0
	ONE	orb_d0_a7p, or.b, %d0,(%a7)+
	ONE	orb_d0_a7m, or.b, %d0,-(%a7)
	ONE	orb_d0_a6m, or.b, %d0,-(%a6)
	ONE	andl_d1_a0m, and.l, %d1,-(%a0)
	ONE	andl_d1_a0p, and.l, %d1,(%a0)+
	ONE	orl_d1_a0m, or.l, %d1,-(%a0)
	ONE	orl_d1_ind, or.l, %d1,(%a0)
	ONE	eorw_d1_disp, eor.w, %d1,-4(%a2)
	ONE	orw_absl_d0, or.w, (0xFF0010).l,%d0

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

	ONE	subb_d3d3, sub.b, %d3,%d3
	ONE	subl_d3d3, sub.l, %d3,%d3
	ONE	addb_imm1, add.b, #1,%d0
	ONE	addw_imm1, add.w, #1,%d0
	ONE	subl_imm1, sub.l, #1,%d0
	ONE	subb_imm1, sub.b, #1,%d0
	ONE	addl_d1d0, add.l, %d1,%d0
	ONE	subw_d1d0, sub.w, %d1,%d0

	TEST subb_a2d1			| SUB.B A2,D1: the low byte of A2
	.word	0x920A
	ENDT subb_a2d1

	TEST addb_a3d0			| ADD.B A3,D0
	.word	0xD00B
	ENDT addb_a3d0

	ONE	addw_a3d0, add.w, %a3,%d0
	ONE	subb_a7p, sub.b, (%a7)+,%d0
	ONE	addb_a7m, add.b, -(%a7),%d0
	ONE	addb_a6m, add.b, -(%a6),%d0
	ONE	addl_d1_a0m, add.l, %d1,-(%a0)
	ONE	subl_d1_a0p, sub.l, %d1,(%a0)+
	ONE	subl_d1_a0m, sub.l, %d1,-(%a0)
	ONE	addw_d3_absl, add.w, %d3,(0xFF0100).l
	ONE	subl_disp_d0, sub.l, 4(%a1),%d0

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

	ONE	subw_idx_d0, sub.w, 2(%a0,%d1.l),%d0
	ONE	addb_absw_d0, add.b, (0x8001).w,%d0

| ---- ADDA / SUBA ------------------------------------------------------------

	ONE	addaw_d0a0, adda.w, %d0,%a0
	ONE	subaw_d0a0, suba.w, %d0,%a0
	ONE	addaw_a0a0, adda.w, %a0,%a0
	ONE	addaw_a0pa0, adda.w, (%a0)+,%a0
	ONE	subal_a0ma0, suba.l, -(%a0),%a0
	ONE	addal_imm, adda.l, #0x12345678,%a3
	ONE	addaw_imm, adda.w, #0xFFFE,%a3
	ONE	subal_d1a1, suba.l, %d1,%a1

| ---- ADDX / SUBX ------------------------------------------------------------

	ONE	addxb_d1d0, addx.b, %d1,%d0
	ONE	addxw_d1d0, addx.w, %d1,%d0
	ONE	addxl_d1d0, addx.l, %d1,%d0
	ONE	subxb_d0d0, subx.b, %d0,%d0
	ONE	subxl_d1d0, subx.l, %d1,%d0
	ONE	subxl_a0a0, subx.l, -(%a0),-(%a0)
	ONE	addxb_a7a7, addx.b, -(%a7),-(%a7)
	ONE	addxw_a1a2, addx.w, -(%a1),-(%a2)

| D0:D1 += D2:D3, then D4:D5 += D6:D7: Z ends set only if all is zero.
	TEST addx_chain
	add.l	%d3,%d1
	addx.l	%d2,%d0
	addx.l	%d7,%d5
	addx.l	%d6,%d4
	ENDT addx_chain

| D0:D1 -= D2:D3 with SUB and SUBX.
	TWO	subx_chain, "sub.l %d3,%d1", "subx.l %d2,%d0"

| 96-bit negate of D0:D1:D2, low long first.
	TEST negx_chain
	neg.l	%d2
	negx.l	%d1
	negx.l	%d0
	ENDT negx_chain

| 64-bit memory add: (A0) += (A1), 8 bytes each, by pre-decrement.
	TWO	addx_mem64, "addx.l -(%a1),-(%a0)", "addx.l -(%a1),-(%a0)"

| ---- CMP / CMPA / CMPM ------------------------------------------------------

	ONE	cmpb_d1d0, cmp.b, %d1,%d0
	ONE	cmpw_d1d0, cmp.w, %d1,%d0
	ONE	cmpl_d1d0, cmp.l, %d1,%d0

	TEST cmpb_a1d0			| CMP.B A1,D0: the low byte of A1
	.word	0xB009
	ENDT cmpb_a1d0

	ONE	cmpaw_d0a0, cmpa.w, %d0,%a0
	ONE	cmpaw_imm, cmpa.w, #0xFFFF,%a0
	ONE	cmpal_d0a0, cmpa.l, %d0,%a0
	ONE	cmpmb_a7, cmpm.b, (%a7)+,(%a7)+
	ONE	cmpml_a0, cmpm.l, (%a0)+,(%a0)+
	ONE	cmpmb_a1a2, cmpm.b, (%a1)+,(%a2)+
	ONE	cmpmw_a1a2, cmpm.w, (%a1)+,(%a2)+
	ONE	cmpb_a7m, cmp.b, -(%a7),%d0
	ONE	cmpb_a3p, cmp.b, (%a3)+,%d0
	ONE	cmpl_imm, cmp.l, #0x80000000,%d0

| ---- MULU / MULS ------------------------------------------------------------

	ONE	muluw_d1d0, mulu.w, %d1,%d0
	ONE	mulsw_d1d0, muls.w, %d1,%d0
	ONE	mulsw_imm, muls.w, #-3,%d2
	ONE	muluw_a0p, mulu.w, (%a0)+,%d3

| ---- DIVU / DIVS ------------------------------------------------------------

	ONE	divuw_d1d0, divu.w, %d1,%d0
	ONE	divsw_d1d0, divs.w, %d1,%d0
	ONE	divuw_a0p, divu.w, (%a0)+,%d0
	ONE	divsw_a0p, divs.w, (%a0)+,%d0
	ONE	divsw_absl, divs.w, (0xFF0020).l,%d0

| ---- ABCD / SBCD ------------------------------------------------------------

	ONE	abcd_d1d0, abcd, %d1,%d0
	ONE	sbcd_d1d0, sbcd, %d1,%d0
	ONE	abcd_a7a7, abcd, -(%a7),-(%a7)
	ONE	abcd_a0a1, abcd, -(%a0),-(%a1)
	ONE	sbcd_a0a1, sbcd, -(%a0),-(%a1)

| 32-bit decimal add, (A0) += (A1), four bytes from the low end.
	TEST abcd_chain
	abcd	-(%a1),-(%a0)
	abcd	-(%a1),-(%a0)
	abcd	-(%a1),-(%a0)
	abcd	-(%a1),-(%a0)
	ENDT abcd_chain

| ---- EXG --------------------------------------------------------------------

	ONE	exg_d3a3, exg, %d3,%a3
	ONE	exg_d2d2, exg, %d2,%d2
	ONE	exg_a1a2, exg, %a1,%a2
	ONE	exg_d1d6, exg, %d1,%d6
	ONE	exg_d7a0, exg, %d7,%a0
	ONE	exg_a5a5, exg, %a5,%a5

| ---- flags that an instruction may leave as they were ----------------------
| The first instruction's flags are read only through the second, which
| keeps them in some cases (a shift by a register count of 0, a divide
| overflow or by zero).

	TWO	add_lsl, "add.l %d0,%d1", "lsl.l %d2,%d3"
	TWO	add_asr, "add.l %d0,%d1", "asr.w %d2,%d3"
	TWO	add_asl, "add.l %d0,%d1", "asl.b %d2,%d3"
	TWO	add_lsr, "add.l %d0,%d1", "lsr.l %d2,%d3"
	TWO	add_roxl, "add.l %d0,%d1", "roxl.l %d2,%d3"
	TWO	and_divu, "and.l %d0,%d1", "divu.w %d2,%d3"
	TWO	moveq_divs, "moveq #0,%d1", "divs.w %d2,%d3"

| ---- read-modify-write through the memory map -------------------------------
| The EXT port control register at 0xA1000D reads back what was written.

	ONE	addb_io, add.b, %d0,(0xA1000D).l
	ONE	subw_io, sub.w, %d3,(0xA1000C).l

	ENDTABLE
