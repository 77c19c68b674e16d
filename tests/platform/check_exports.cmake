cmake_minimum_required(VERSION 3.25)
# Compares the names a built library exports with the exported functions that
# a public header declares, plus DllMain.
#
#   cmake -DHEADER=<header> -DMACRO=<export macro> -DLIBRARY=<file>
#         -DTOOL=<objdump or nm> -DFORMAT=<pe|elf> -P check_exports.cmake
#
# PE:  the names of the export table that `objdump -p` prints.
# ELF: the defined dynamic symbols that `nm -D --defined-only` prints.
# A name the library exports and the header does not declare (a leaked inner
# or C++-mangled symbol), and a declared name the library lacks, both fail.
foreach(var HEADER MACRO LIBRARY TOOL FORMAT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_exports: ${var} not given")
  endif()
endforeach()

# Declared: every `MACRO <return type> name(` of the header.
file(STRINGS "${HEADER}" lines REGEX "^[ \t]*${MACRO}[ \t]")
set(expected DllMain)
foreach(line IN LISTS lines)
  if(line MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(")
    list(APPEND expected "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES expected)
list(LENGTH expected declared)
if(declared LESS 2)
  message(FATAL_ERROR "check_exports: no ${MACRO} function found in ${HEADER}")
endif()

if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "check_exports: no library ${LIBRARY}")
endif()

set(exported)
if(FORMAT STREQUAL "pe")
  execute_process(COMMAND "${TOOL}" -p "${LIBRARY}"
    OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_exports: ${TOOL} -p failed (${rc})")
  endif()
  # The names follow the heading "[Ordinal/Name Pointer] Table", one a line
  # as "\t[   3] rbnOpen", up to the next blank line.
  string(REPLACE ";" "\\;" dump "${dump}")
  string(REPLACE "\n" ";" dump "${dump}")
  set(in_table FALSE)
  set(seen_table FALSE)
  foreach(line IN LISTS dump)
    if(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
      set(in_table TRUE)
      set(seen_table TRUE)
    elseif(in_table)
      if(line MATCHES "^[ \t]*\\[[ 0-9]+\\][ \t]+([^ \t]+)[ \t]*$")
        list(APPEND exported "${CMAKE_MATCH_1}")
      else()
        set(in_table FALSE)
      endif()
    endif()
  endforeach()
  if(NOT seen_table)
    message(FATAL_ERROR "check_exports: ${LIBRARY} has no export name table")
  endif()
elseif(FORMAT STREQUAL "elf")
  execute_process(COMMAND "${TOOL}" -D --defined-only "${LIBRARY}"
    OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_exports: ${TOOL} -D --defined-only failed (${rc})")
  endif()
  string(REPLACE ";" "\\;" dump "${dump}")
  string(REPLACE "\n" ";" dump "${dump}")
  foreach(line IN LISTS dump)
    # "<value> <type> <name>"; a version tag after the name is not part of it.
    if(line MATCHES "^[0-9a-fA-F]*[ \t]+[A-Za-z][ \t]+([^ \t@]+)")
      list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "check_exports: FORMAT must be pe or elf, not ${FORMAT}")
endif()

set(missing ${expected})
set(unexpected ${exported})
if(exported)
  list(REMOVE_ITEM missing ${exported})
endif()
list(REMOVE_ITEM unexpected ${expected})
list(SORT expected)
list(LENGTH exported count)
message(STATUS "${LIBRARY}: ${count} exported names")
foreach(name IN LISTS missing)
  message(SEND_ERROR "missing export: ${name}")
endforeach()
foreach(name IN LISTS unexpected)
  message(SEND_ERROR "unexpected export: ${name}")
endforeach()
if(missing OR unexpected)
  string(REPLACE ";" " " expected "${expected}")
  message(FATAL_ERROR "exports of ${LIBRARY} differ from ${HEADER}; expected exactly: ${expected}")
endif()
