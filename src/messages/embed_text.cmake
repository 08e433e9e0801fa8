# Writes OUTPUT, a C++ file defining `const char NAME[]` (the bytes of INPUT, then a NUL) and
# `const std::size_t NAME##Size`, in namespace tavrel. Run with cmake -P at build time, so it
# works the same when the build is for another machine.
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _digits)
math(EXPR _size "${_digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
file(WRITE "${OUTPUT}.new"
  "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\nnamespace tavrel {\n"
  "extern const char ${NAME}[];\nextern const std::size_t ${NAME}Size;\n"
  "const char ${NAME}[] = {${_bytes}'\\0'};\nconst std::size_t ${NAME}Size = ${_size};\n}\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
