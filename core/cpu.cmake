# The 68000 pattern table and its handlers, generated at build time by
# gen68k (core/gen) from its description of the instruction set.
add_executable(kes_gen68k ${CMAKE_CURRENT_LIST_DIR}/gen/gen68k.cpp)
set(KES_GEN68K_DIR ${CMAKE_BINARY_DIR}/generated/cpu68k)
set(KES_GEN68K_SOURCES ${KES_GEN68K_DIR}/iibs_table.cpp)
foreach(line 0 1 2 3 4 5 6 7 8 9 A B C D E F)
  list(APPEND KES_GEN68K_SOURCES ${KES_GEN68K_DIR}/ops_line${line}.cpp)
endforeach()
set(KES_GEN68K_OUTPUTS ${KES_GEN68K_SOURCES} ${KES_GEN68K_DIR}/iibrows.h ${KES_GEN68K_DIR}/opdecls.h)
add_custom_command(OUTPUT ${KES_GEN68K_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KES_GEN68K_DIR}
  COMMAND kes_gen68k ${KES_GEN68K_DIR}
  DEPENDS kes_gen68k
  COMMENT "Generating the 68000 pattern table and handlers" VERBATIM)
add_custom_target(kes_gen68k_sources DEPENDS ${KES_GEN68K_OUTPUTS})
list(APPEND KES_CORE_GENERATED ${KES_GEN68K_SOURCES})
list(APPEND KES_CORE_GENERATED_DEPS kes_gen68k_sources)
