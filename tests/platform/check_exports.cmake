cmake_minimum_required(VERSION 3.25)
# Compares the names a built library exports with the exported functions that
# its public header declares (plus EXTRA, for libreelbin its DllMain).
#
#   cmake -DHEADER=<header>[,<header>...] -DMACRO=<export macro> -DLIBRARY=<file>
#         -DTOOL=<objdump or nm> -DFORMAT=<pe|elf> [-DEXTRA=<name,name>]
#         -P check_exports.cmake
#
# PE:  the names of the export table that `objdump -p` prints.
# ELF: the defined dynamic symbols that `nm -D --defined-only` prints.
# lib: the __imp_ names of a COFF import library that `llvm-nm` prints.
# A name the library exports and the header does not declare (a leaked inner,
# C++-mangled or C++ library symbol), and a declared name the library lacks,
# both fail.
foreach(var HEADER MACRO LIBRARY TOOL FORMAT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_exports: ${var} not given")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ExportNames.cmake)
# HEADER may name several headers of one library, separated by commas.
string(REPLACE "," ";" headers "${HEADER}")
set(expected)
foreach(header IN LISTS headers)
  reelbin_header_exports("${header}" "${MACRO}" declared)
  list(APPEND expected ${declared})
endforeach()
if(DEFINED EXTRA)
  string(REPLACE "," ";" EXTRA "${EXTRA}")
  list(APPEND expected ${EXTRA})
endif()

if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "check_exports: no library ${LIBRARY}")
endif()

# nm_names(<line regex> <options>...): appends to `exported` the first group
# of every line of `TOOL <options> LIBRARY` that the regex matches.
macro(nm_names regex)
  execute_process(COMMAND "${TOOL}" ${ARGN} "${LIBRARY}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_exports: ${TOOL} ${ARGN} failed (${rc})")
  endif()
  string(REPLACE ";" "\\;" dump "${dump}")
  string(REPLACE "\n" ";" dump "${dump}")
  foreach(line IN LISTS dump)
    if(line MATCHES "${regex}")
      list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endmacro()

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
  # "<value> <type> <name>"; a version tag after the name is not part of it.
  nm_names("^[0-9a-fA-F]*[ \t]+[A-Za-z][ \t]+([^ \t@]+)" -D --defined-only)
elseif(FORMAT STREQUAL "lib")
  # One "<value> T __imp_<name>" for each function the import library names.
  nm_names("^[0-9a-fA-F]*[ \t]+[A-Za-z][ \t]+__imp_([^ \t]+)$" --defined-only)
else()
  message(FATAL_ERROR "check_exports: FORMAT must be pe, elf or lib, not ${FORMAT}")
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
