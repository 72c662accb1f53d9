| MOVE and MOVEA (opcode lines 1-3): every source kind into D0, D3 into every
| destination kind, memory to memory, and the addressing corners.
	.include "ops04.inc"

| Every source kind into D0 (registers A1, D1, D2; see the test for values).
	.macro	SRCS mn
	T	\mn, %d1,%d0
	SOURCES	\mn, %d0
	T	\mn, pcdata(%pc),%d0
	.endm

pcdata:	.long	0x80FF0000
	SRCS	move.b
	TRAW	"move.b a1,d0", 0x1009
pcd1:	.long	0x80FF0000
	T	move.b, pcd1-4(%pc,%d2.w),%d0
	T	move.b, #0x00,%d0
	SRCS	move.w
	T	move.w, %a1,%d0
pcd2:	.long	0x80FF0000
	T	move.w, pcd2-4(%pc,%d2.w),%d0
	T	move.w, #0x8001,%d0
	SRCS	move.l
	T	move.l, %a1,%d0
pcd3:	.long	0x80FF0000
	T	move.l, pcd3-4(%pc,%d2.w),%d0
	T	move.l, #0x00010000,%d0

| D3 into every destination kind.
	KINDS	move.b, "%d3,"
	KINDS	move.w, "%d3,"
	KINDS	move.l, "%d3,"
	TRAW	"move.b a0,d0", 0x1008

| Memory to memory.
	T	move.w, (%a1)+,(%a0)+
	T	move.l, -(%a1),6(%a0)
	T	move.b, 6(%a1),-2(%a0,%d1.w)
	T	move.l, (0xFF9020).l,(0xFF9030).l
	T	move.w, -2(%a1,%d2.w),-(%a0)
	T	move.w, (%a0)+,(%a0)+
	T	move.b, -(%a1),-(%a1)
	T	move.l, (%a0)+,-(%a0)

| MOVEA: every source kind into A2.
	.macro	ASRCS mn
	T	\mn, %d1,%a2
	T	\mn, %a1,%a2
	SOURCES	\mn, %a2
	.endm
	ASRCS	movea.w
	ASRCS	movea.l
pca1:	.long	0x80FF0000
	T	movea.w, pca1(%pc),%a2
	T	movea.l, pca1-4(%pc,%d2.w),%a2
	T	movea.w, #0x8000,%a2
	T	movea.l, #0x00018000,%a2
	T	movea.l, (%a0)+,%a0
	T	movea.w, -(%a0),%a0

| Index registers: word index from the low half, long index whole.
	T	move.b, 0(%a0,%d1.w),%d0
	T	move.b, 0(%a0,%d1.l),%d0
	T	move.b, 0(%a0,%a1.w),%d0
	T	move.b, 0(%a0,%a1.l),%d0
	T	move.b, -128(%a0,%d1.w),%d0
	T	move.b, 127(%a0,%d1.w),%d0
	T	move.w, (0x8100).w,%d0

| Byte steps through A7 (D2 = A7 after) and word/long steps.
	A7STEP	"move.b (a7)+,d0 step", SCR+0x40, move.b, (%a7)+,%d0
	A7STEP	"move.b d1,-(a7) step", SCR+0x40, move.b, %d1,-(%a7)
	A7STEP	"move.w (a7)+,d0 step", SCR+0x40, move.w, (%a7)+,%d0
	A7STEP	"move.l d1,-(a7) step", SCR+0x40, move.l, %d1,-(%a7)
	A7STEP	"move.b (a7)+,(a7)+ step", SCR+0x40, move.b, (%a7)+,(%a7)+

	OPS04_END
