# Writes a C++ source holding the bytes of IN as the array SYM.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR len "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" body "${body}")
file(WRITE ${OUT} "// Generated at build time; do not edit.\n#include <cstdint>\n"
  "// The image is followed by 16 zero bytes, as a file load leaves it.\n"
  "uint8_t ${SYM}[${len} + 16] = {\n${body}\n};\n"
  "unsigned int ${SYM}_len = ${len};\n")
