# Writes the STRINGTABLE of the stub from the English texts in message_strings.def,
# so that the texts exist once; ids without a text (KEZ_NO_TEXT) have no entry.
# Run as: cmake -DIN=<def> -DOUT=<rc> -P strings.cmake
# The .def holds C string literals; RC strings write a double quote as two.
file(STRINGS "${IN}" lines)
set(body "// Generated from message_strings.def; do not edit.\nSTRINGTABLE\nBEGIN\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^KEZ_STRING\\(k[A-Za-z0-9]+, ([0-9]+), (\".*\")\\)$")
    set(id "${CMAKE_MATCH_1}")
    set(text "${CMAKE_MATCH_2}")
    string(REPLACE "\\\"" "\"\"" text "${text}")
    string(APPEND body "  ${id}, ${text}\n")
  elseif(line MATCHES "^KEZ_STRING")
    message(FATAL_ERROR "strings.cmake: cannot read the line: ${line}")
  endif()
endforeach()
string(APPEND body "END\n")
# Only touch the output when it changes, so that windres does not rerun needlessly.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${body}")
