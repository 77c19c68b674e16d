# COFF import libraries for hosts linked by Microsoft's linker (or lld-link):
# reelbin.lib, hxclipctl.lib, ... beside MinGW's libNAME.dll.a. Each is made
# by llvm-dlltool from a .def file that the MinGW linker writes of the DLL's
# own export table, so the .lib names exactly what the DLL exports.
#
#   reelbin_coff_import_libraries(<target>...)
#
# Sets REELBIN_COFF_IMPORT_FILES to the .lib and .def files, for install().
function(reelbin_coff_import_libraries)
  if(NOT WIN32)
    return()
  endif()
  find_program(REELBIN_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool)
  if(NOT REELBIN_LLVM_DLLTOOL)
    message(FATAL_ERROR "The COFF import libraries need llvm-dlltool (apt-get install llvm)")
  endif()
  set(files)
  set(outputs)
  foreach(target IN LISTS ARGN)
    set(def ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${target}.def)
    set(lib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${target}.lib)
    target_link_options(${target} PRIVATE "LINKER:--output-def,${def}")
    add_custom_command(OUTPUT ${lib}
      COMMAND ${REELBIN_LLVM_DLLTOOL} -m i386:x86-64 -D $<TARGET_FILE_NAME:${target}> -d ${def} -l ${lib}
      DEPENDS ${target}
      COMMENT "COFF import library ${target}.lib"
      VERBATIM)
    list(APPEND outputs ${lib})
    list(APPEND files ${lib} ${def})
  endforeach()
  add_custom_target(reelbin_coff_import_libraries ALL DEPENDS ${outputs})
  set(REELBIN_COFF_IMPORT_FILES ${files} PARENT_SCOPE)
endfunction()
