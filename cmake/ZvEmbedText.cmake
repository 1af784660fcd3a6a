# zv_embed_text(TARGET t SOURCE file.lua HEADER dir/Name.h SYMBOL kName LENGTH kNameLength)
# Compiles the bytes of <SOURCE> into <TARGET>: a generated
# ${CMAKE_BINARY_DIR}/generated/<dir of SOURCE>/<stem>Text.cpp defines
#   const char <SYMBOL>[];               the text with a closing NUL
#   const size_t <LENGTH>;               its length without the NUL
# as the hand-written <HEADER> declares them. It is made again when the file
# changes.
#
# Script mode (the build step itself):
#   cmake -DIN=... -DOUT=... -DHEADER=... -DSYMBOL=... -DLENGTH=... -P ZvEmbedText.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${IN}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR length "${digits} / 2")
  # One char literal per byte (any byte value, no escape running on); a
  # line break after each of the text's own.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REPLACE "'\\x0a'," "'\\x0a',\n    " bytes "${bytes}")
  get_filename_component(name "${IN}" NAME)
  file(WRITE "${OUT}"
    "// Generated from ${name} at build time; edit that file instead.\n"
    "#include \"${HEADER}\"\n\n"
    "#include <cstddef>\n\n"
    "namespace VO50 {\n\n"
    "const char ${SYMBOL}[] = {\n    ${bytes}'\\0'};\n"
    "const size_t ${LENGTH} = ${length};\n\n"
    "}  // namespace VO50\n")
  return()
endif()

set(ZV_EMBED_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(zv_embed_text)
  cmake_parse_arguments(E "" "TARGET;SOURCE;HEADER;SYMBOL;LENGTH" "" ${ARGN})
  get_filename_component(dir ${E_SOURCE} DIRECTORY)
  get_filename_component(stem ${E_SOURCE} NAME_WE)
  set(out ${CMAKE_BINARY_DIR}/generated/${dir}/${stem}Text.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${E_SOURCE} -DOUT=${out}
      -DHEADER=${E_HEADER} -DSYMBOL=${E_SYMBOL} -DLENGTH=${E_LENGTH} -P ${ZV_EMBED_TEXT_SCRIPT}
    DEPENDS ${CMAKE_SOURCE_DIR}/${E_SOURCE} ${ZV_EMBED_TEXT_SCRIPT}
    COMMENT "Embedding ${E_SOURCE}"
    VERBATIM)
  target_sources(${E_TARGET} PRIVATE ${out})
endfunction()
