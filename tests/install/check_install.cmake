# Installs the build into a fresh prefix, then builds and runs a host against
# it twice: through find_package(Reelbin) and through pkg-config.
file(REMOVE_RECURSE "${WORK}")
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

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/consumer" -G Ninja
    "-DCMAKE_PREFIX_PATH=${WORK}/prefix" "-DCMAKE_CXX_COMPILER=${CXX}"
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/consumer" RESULT_VARIABLE status OUTPUT_QUIET)
endif()
if(status)
  message(FATAL_ERROR "find_package(Reelbin) host did not build")
endif()
execute_process(COMMAND "${WORK}/consumer/consumer" RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(status OR NOT out MATCHES "^ok")
  message(FATAL_ERROR "find_package(Reelbin) host failed: ${out}")
endif()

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
  execute_process(COMMAND "${CXX}" -std=c++20 "${SOURCE}/consumer.cpp" ${flags}
      "-Wl,-rpath,${WORK}/prefix/lib" -o "${WORK}/pc-consumer"
    RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "pkg-config host did not build")
  endif()
  execute_process(COMMAND "${WORK}/pc-consumer" RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(status OR NOT out MATCHES "^ok")
    message(FATAL_ERROR "pkg-config host failed: ${out}")
  endif()
endif()
