# Writes OUTPUT, a C++ file defining `const std::string_view NAME[]` holding the bytes of each
# file of INPUTS (';'-separated) and `const std::size_t NAME##Count`, in namespace tavrel. Run
# with cmake -P at build time, so it works the same when the build is for another machine.
set(_arrays "")
set(_views "")
set(_index 0)
foreach(_input IN LISTS INPUTS)
  file(READ "${_input}" _hex HEX)
  string(LENGTH "${_hex}" _digits)
  math(EXPR _size "${_digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
  string(APPEND _arrays "const char kBytes${_index}[] = {${_bytes}'\\0'};\n")
  string(APPEND _views "std::string_view(kBytes${_index}, ${_size}),\n")
  math(EXPR _index "${_index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Generated from ${INPUTS}; do not edit.\n#include <cstddef>\n#include <string_view>\n"
  "namespace tavrel {\nnamespace {\n${_arrays}}  // namespace\n"
  "extern const std::string_view ${NAME}[];\nextern const std::size_t ${NAME}Count;\n"
  "const std::string_view ${NAME}[] = {\n${_views}};\n"
  "const std::size_t ${NAME}Count = ${_index};\n}\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
