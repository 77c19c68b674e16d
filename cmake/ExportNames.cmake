# The names a library exports are the functions its public header declares
# with the library's export macro, and nothing else. The build (version
# scripts) and the export checks both take the list from here.
#
#   reelbin_header_exports(<header> <macro> <out variable>)
#
# Every line of the header that begins with <macro> declares one function:
# the first identifier followed by "(" on that line is its name.
function(reelbin_header_exports header macro out)
  file(STRINGS "${header}" lines REGEX "^[ \t]*${macro}[ \t]")
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  if(NOT names)
    message(FATAL_ERROR "no ${macro} function found in ${header}")
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# reelbin_export_only_header(<target> <header> <macro>): on ELF platforms the
# shared library <target> exports exactly the header's functions; inline
# pieces of the C++ library that would otherwise leave it (unique objects of
# libstdc++'s templates) stay inside. Windows DLLs export only what is marked
# for export in any case.
function(reelbin_export_only_header target header macro)
  if(WIN32 OR APPLE)
    return()
  endif()
  reelbin_header_exports("${header}" "${macro}" names)
  set(script "{\n  global:\n")
  foreach(name IN LISTS names)
    string(APPEND script "    ${name};\n")
  endforeach()
  string(APPEND script "  local:\n    *;\n};\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "${script}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
endfunction()
