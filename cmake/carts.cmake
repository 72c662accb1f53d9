# Assembling 68000 and Z80 programs at build time.
find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(Z80_AS z80-unknown-coff-as)
find_program(Z80_LD z80-unknown-coff-ld)

# kes_assemble_z80(<out.bin> <src.s> [DEPENDS files...]): the include path
# holds the source's folder.
function(kes_assemble_z80 out src)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  if(NOT Z80_AS OR NOT Z80_LD)
    message(FATAL_ERROR "binutils-z80 is needed to assemble ${src}")
  endif()
  get_filename_component(name ${out} NAME_WE)
  get_filename_component(dir ${out} DIRECTORY)
  get_filename_component(srcdir ${src} DIRECTORY)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${Z80_AS} -I ${srcdir} -o ${dir}/${name}.o ${src}
    COMMAND ${Z80_LD} --oformat binary -Ttext 0 -o ${out} ${dir}/${name}.o
    DEPENDS ${src} ${A_DEPENDS}
    COMMENT "Assembling Z80 ${name}" VERBATIM)
endfunction()

# kes_assemble_m68k(<out.bin> <src.s> [DEPENDS files...] [INCLUDES dirs...]):
# the include path holds the source's folder, the output folder (for .incbin
# of Z80 programs) and the INCLUDES.
function(kes_assemble_m68k out src)
  cmake_parse_arguments(A "" "" "DEPENDS;INCLUDES" ${ARGN})
  get_filename_component(name ${out} NAME_WE)
  get_filename_component(dir ${out} DIRECTORY)
  get_filename_component(srcdir ${src} DIRECTORY)
  set(incflags "")
  foreach(inc ${A_INCLUDES})
    list(APPEND incflags -I ${inc})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${M68K_AS} -m68000 -I ${srcdir} -I ${dir} ${incflags} -o ${dir}/${name}.o ${src}
    COMMAND ${M68K_LD} -e 0 -Ttext 0 --oformat binary -o ${out} ${dir}/${name}.o
    DEPENDS ${src} ${A_DEPENDS}
    COMMENT "Assembling 68000 ${name}" VERBATIM)
endfunction()

# kes_embed(<out.cpp> <in.bin> <symbol>): a writable byte array <symbol> with
# its length in <symbol>_len and 16 zero bytes behind the image.
function(kes_embed out in symbol)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DSYM=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${in} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "Embedding ${symbol}" VERBATIM)
endfunction()
