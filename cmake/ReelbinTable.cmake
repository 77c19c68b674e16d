# Reads the table of constants and MODECMD fields in reelbin.h, the way a
# binding generator does, so that the build and the tests see the table the
# header documents and nothing else.
#
#   reelbin_read_table(<header> <prefix>)
#
# sets <prefix>_NAMES, <prefix>_VALUES and <prefix>_KINDS, three lists of one
# entry per table line in header order; a field's kind is "field:<type>".
# A line between the markers that is not in the table's form stops with an
# error naming it.
function(reelbin_read_table header prefix)
  file(READ "${header}" text)
  # One list item a line; semicolons of the comments must not split them.
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  set(values)
  set(kinds)
  set(state before)
  set(number 0)
  set(value_form "(0x[0-9A-Fa-f]+u?|[0-9]+u?|\\(-[0-9]+\\))")
  set(kind_form "(status|find|select|name|timeline|spacing|packet|class|flag|code|field (uint32_t|int32_t|uint8_t\\[[0-9]+\\]|char\\[[0-9]+\\]))")
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(state STREQUAL "before")
      if(line STREQUAL "// RBN TABLE BEGIN")
        set(state inside)
      endif()
    elseif(state STREQUAL "inside")
      if(line STREQUAL "// RBN TABLE END")
        set(state after)
      elseif(line MATCHES "^#define ([A-Za-z_][A-Za-z0-9_]*) +${value_form} +/\\* ${kind_form}: .+ \\*/$")
        list(APPEND names "${CMAKE_MATCH_1}")
        list(APPEND values "${CMAKE_MATCH_2}")
        string(REPLACE " " ":" kind "${CMAKE_MATCH_3}")
        list(APPEND kinds "${kind}")
      else()
        message(FATAL_ERROR "${header}:${number}: not a table line: ${line}")
      endif()
    endif()
  endforeach()
  if(NOT state STREQUAL "after")
    message(FATAL_ERROR "${header}: no complete table between RBN TABLE BEGIN and RBN TABLE END")
  endif()
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(${prefix}_VALUES "${values}" PARENT_SCOPE)
  set(${prefix}_KINDS "${kinds}" PARENT_SCOPE)
endfunction()
