cmake_minimum_required(VERSION 3.25)
# Checks that a Windows DLL or program loads nothing but Windows' own DLLs and
# the project's DLLs: libgcc, libstdc++ and winpthread must be linked in, so
# that the DLLs run on a machine without MinGW.
#
#   cmake -DBINARY=<file> -DTOOL=<objdump> -DOWN=<dll,dll...> -P check_imports.cmake
foreach(var BINARY TOOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_imports: ${var} not given")
  endif()
endforeach()
if(NOT EXISTS "${BINARY}")
  message(FATAL_ERROR "check_imports: no file ${BINARY}")
endif()

execute_process(COMMAND "${TOOL}" -p "${BINARY}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_imports: ${TOOL} -p failed (${rc})")
endif()

# Windows' own: the kernel, the C run time every MinGW program uses, and the
# API sets. Names compare without letter case, as Windows loads them.
set(system_dlls kernel32.dll msvcrt.dll ntdll.dll user32.dll advapi32.dll ws2_32.dll ucrtbase.dll)
set(own)
string(REPLACE "," ";" OWN "${OWN}")
foreach(dll IN LISTS OWN)
  string(TOLOWER "${dll}" dll)
  list(APPEND own "${dll}")
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(bad)
foreach(entry IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  if(lower IN_LIST system_dlls OR lower IN_LIST own OR lower MATCHES "^api-ms-win-")
    message(STATUS "imports ${dll}")
  else()
    list(APPEND bad "${dll}")
  endif()
endforeach()
if(NOT imports)
  message(FATAL_ERROR "check_imports: ${BINARY} imports no DLL at all: not a Windows binary?")
endif()
if(bad)
  message(FATAL_ERROR "${BINARY} needs DLLs that Windows does not have: ${bad}")
endif()
