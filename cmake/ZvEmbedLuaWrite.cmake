# Script mode, run by zv_embed_lua: writes OUTPUT, a C++ file holding the
# bytes of SOURCE as a character array named SYMBOL.
file(READ ${SOURCE} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Sixteen bytes a line keeps the file readable and the compiler quick.
string(REPEAT "'[^']*'," 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "\\1\n    " bytes "${bytes}")
get_filename_component(name ${SOURCE} NAME)
file(WRITE ${OUTPUT}.tmp
"// Generated from ${name} by zv_embed_lua; do not edit.
#include <cstddef>

namespace VO50 {

extern const char ${SYMBOL}[];
extern const size_t ${SYMBOL}Length;

const char ${SYMBOL}[] = {
    ${bytes}'\\0'};
const size_t ${SYMBOL}Length = ${byteCount};

}  // namespace VO50
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
