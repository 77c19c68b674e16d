# The table of reelbin.h read as a binding generator reads it, turned into a
# C program that holds every line against the compiled header: each value
# equals its constant, each field sits at its offset with its type and size,
# the fields follow one another without gaps, and every status is named by
# hxStatusName and rbnStatusName.
include(${PROJECT_SOURCE_DIR}/cmake/ReelbinTable.cmake)
set(table_header ${PROJECT_SOURCE_DIR}/include/reelbin/reelbin.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table_header})
reelbin_read_table(${table_header} table)

set(checks "")
set(statuses "")
set(next_offset 0)
set(previous "")
foreach(name value kind IN ZIP_LISTS table_NAMES table_VALUES table_KINDS)
  string(APPEND checks "RBN_STATIC_ASSERT(${name} == ${value}, \"${name} is ${value}\");\n")
  if(kind STREQUAL "status")
    string(APPEND statuses "  failed += Named(${name}, \"${name}\");\n")
  elseif(kind MATCHES "^field:(.*)$")
    set(type "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^MODECMD_AT_" "" field "${name}")
    string(REGEX REPLACE "u$" "" offset "${value}")
    if(type MATCHES "^(uint8_t|char)\\[([0-9]+)\\]$")
      set(element ${CMAKE_MATCH_1})
      set(size ${CMAKE_MATCH_2})
      string(APPEND checks "RBN_STATIC_ASSERT(_Generic(&((MODECMD*)0)->${field}, ${element}(*)[${size}]: 1, default: 0), \"${field} is ${type}\");\n")
    else()
      set(size 4)
      string(APPEND checks "RBN_STATIC_ASSERT(_Generic(((MODECMD*)0)->${field}, ${type}: 1, default: 0), \"${field} is ${type}\");\n")
    endif()
    string(APPEND checks "RBN_STATIC_ASSERT(offsetof(MODECMD, ${field}) == ${value}, \"${field} at ${value}\");\n")
    string(APPEND checks "RBN_STATIC_ASSERT(sizeof(((MODECMD*)0)->${field}) == ${size}, \"${field} is ${size} bytes\");\n")
    if(NOT offset EQUAL next_offset)
      message(FATAL_ERROR "reelbin.h's table: ${field} at ${offset}, but ${previous} ends at ${next_offset}")
    endif()
    math(EXPR next_offset "${offset} + ${size}")
    set(previous ${field})
  endif()
endforeach()
if(NOT previous STREQUAL "szFile")
  message(FATAL_ERROR "reelbin.h's table: the last MODECMD field is ${previous}, not szFile")
endif()

list(LENGTH table_NAMES table_count)
set(table_source ${CMAKE_CURRENT_BINARY_DIR}/table_check.c)
file(CONFIGURE OUTPUT ${table_source} CONTENT [=[
/* Generated from reelbin.h's table by tests/headertest/table.cmake. */
#include <reelbin/reelbin.h>

#include <stdio.h>
#include <string.h>

@checks@
static int Named(uint32_t status, const char* name) {
  const char* given = hxStatusName(status);
  if (given == NULL || strcmp(given, name) != 0 || rbnStatusName(status) != given) {
    printf("status 0x%08X: hxStatusName gives %s, the table %s\n", (unsigned)status, given ? given : "null", name);
    return 1;
  }
  return 0;
}

int main(void) {
  int failed = 0;
  static const uint32_t kNotStatuses[] = {1u, 0x7FFFFFFFu, 0xE8090000u, 0x80000000u, 0xE809E01Bu};
  size_t i;
@statuses@
  for (i = 0; i < sizeof kNotStatuses / sizeof kNotStatuses[0]; ++i) {
    if (hxStatusName(kNotStatuses[i]) != NULL) {
      printf("0x%08X is not a status, but hxStatusName names it %s\n", (unsigned)kNotStatuses[i],
             hxStatusName(kNotStatuses[i]));
      ++failed;
    }
  }
  printf("%d table lines checked, %d failed\n", (int)@table_count@, failed);
  return failed;
}
]=] @ONLY)
