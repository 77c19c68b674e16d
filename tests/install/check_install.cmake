# Installs the build into a fresh prefix, then builds and runs a host against
# it twice: through find_package(Reelbin) and through pkg-config.
#
# For the Windows build, TOOLCHAIN is the cross toolchain file and RUNNER the
# program that runs Windows programs here; the host is linked against the
# import libraries and finds the installed DLLs beside it, as on Windows.
file(REMOVE_RECURSE "${WORK}")
set(exe "")
set(run "")
set(toolchain "")
if(TOOLCHAIN)
  set(exe ".exe")
  set(run "${RUNNER}")
  # Named outright: the toolchain looks for packages only under its own root.
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DReelbin_DIR=${WORK}/prefix/lib/cmake/Reelbin")
endif()
# Windows looks for a program's DLLs in its own folder.
function(copy_dlls_to dir)
  if(TOOLCHAIN)
    file(GLOB dlls "${WORK}/prefix/bin/*.dll")
    file(COPY ${dlls} DESTINATION "${dir}")
  endif()
endfunction()

# Runs a built host beside the installed libraries; it must print "ok".
function(run_host dir program what)
  copy_dlls_to("${dir}")
  execute_process(COMMAND ${run} "${dir}/${program}" RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(status OR NOT out MATCHES "^ok")
    message(FATAL_ERROR "${what} host failed: ${out}")
  endif()
endfunction()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${WORK}/prefix"
  RESULT_VARIABLE status OUTPUT_QUIET)
if(status)
  message(FATAL_ERROR "install failed: ${status}")
endif()
foreach(header reelbin.h hxclipctl.h hxutil.h hxsync.h hxedlconv.h)
  if(NOT EXISTS "${WORK}/prefix/include/reelbin/${header}")
    message(FATAL_ERROR "not installed: include/reelbin/${header}")
  endif()
endforeach()

# The command-line host is installed beside the libraries and runs from there.
if(TOOL)
  set(tool "${WORK}/prefix/bin/reelbin${exe}")
  if(NOT EXISTS "${tool}")
    message(FATAL_ERROR "not installed: bin/reelbin${exe}")
  endif()
  execute_process(COMMAND ${run} "${tool}" --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(status OR NOT out MATCHES "^reelbin [0-9]")
    message(FATAL_ERROR "the installed reelbin does not run: ${status} ${out}")
  endif()
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/consumer" -G Ninja
    "-DCMAKE_PREFIX_PATH=${WORK}/prefix" "-DCMAKE_CXX_COMPILER=${CXX}" ${toolchain}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/consumer" RESULT_VARIABLE status OUTPUT_QUIET)
endif()
if(status)
  message(FATAL_ERROR "find_package(Reelbin) host did not build")
endif()
run_host("${WORK}/consumer" "consumer${exe}" "find_package(Reelbin)")

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  file(GLOB pcdir "${WORK}/prefix/*/pkgconfig" "${WORK}/prefix/*/*/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "${pcdir}")
  execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs reelbin OUTPUT_VARIABLE flags RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status)
    message(FATAL_ERROR "pkg-config does not know reelbin")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  if(TOOLCHAIN)
    # The compiler's run time linked in, as the cross build links it; the
    # installed DLLs through their import libraries.
    set(flags -static -Wl,-Bdynamic ${flags} -Wl,-Bstatic)
  else()
    list(APPEND flags "-Wl,-rpath,${WORK}/prefix/lib")
  endif()
  execute_process(COMMAND "${CXX}" -std=c++20 "${SOURCE}/consumer.cpp" ${flags} -o "${WORK}/pc-consumer${exe}"
    RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "pkg-config host did not build")
  endif()
  run_host("${WORK}" "pc-consumer${exe}" "pkg-config")
endif()
