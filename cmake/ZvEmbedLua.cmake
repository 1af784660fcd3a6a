# zv_embed_lua(TARGET target FILE lua-file SYMBOL name)
# Compiles the Lua source file into the target as text: a generated .cpp
# defines `extern const char name[]` (NUL-terminated) and
# `extern const size_t nameLength` (bytes without the NUL) in namespace
# VO50. The file is re-embedded whenever it changes.
set(ZV_EMBED_LUA_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZvEmbedLuaWrite.cmake)

function(zv_embed_lua)
  cmake_parse_arguments(E "" "TARGET;FILE;SYMBOL" "" ${ARGN})
  get_filename_component(source ${E_FILE} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  set(out ${CMAKE_BINARY_DIR}/generated/embedded/${E_SYMBOL}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${out} -DSYMBOL=${E_SYMBOL}
            -P ${ZV_EMBED_LUA_SCRIPT}
    DEPENDS ${source} ${ZV_EMBED_LUA_SCRIPT}
    COMMENT "Embedding ${E_FILE}"
    VERBATIM)
  target_sources(${E_TARGET} PRIVATE ${out})
endfunction()
