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
foreach(header reelbin.h reelbin_load.h hxclipctl.h hxutil.h hxsync.h hxedlconv.h)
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

# A Microsoft-ABI host (clang for x86_64-pc-windows-msvc, lld-link, no
# Windows SDK) compiled against the installed headers and linked against the
# installed COFF import libraries, as Microsoft's toolchain links.
if(MSVC_CLANG)
  foreach(lib reelbin reelbin_load hxclipctl hxutil hxsync hxedlconv)
    if(NOT EXISTS "${WORK}/prefix/lib/${lib}.lib")
      message(FATAL_ERROR "not installed: lib/${lib}.lib")
    endif()
  endforeach()
  set(msvc_dir "${WORK}/msvc")
  file(MAKE_DIRECTORY "${msvc_dir}")
  set(objects)
  foreach(source round.c host_main.c msvc_runtime.cpp kit_msvc_wrappers.cpp)
    if(source MATCHES "\\.c$")
      set(mode -x c -std=c11)
    else()
      set(mode -x c++ -std=c++17)
    endif()
    get_filename_component(stem ${source} NAME_WE)
    execute_process(COMMAND "${MSVC_CLANG}" --target=x86_64-pc-windows-msvc -fno-exceptions -fno-rtti
        -mno-stack-arg-probe -O1 -Wall -Wextra -Werror "-I${WORK}/prefix/include" "-I${HOSTS}" ${mode}
        -c "${HOSTS}/${source}" -o "${msvc_dir}/${stem}.obj"
      RESULT_VARIABLE status)
    if(status)
      message(FATAL_ERROR "Microsoft-ABI host: ${source} does not compile against the installed headers")
    endif()
    list(APPEND objects "${msvc_dir}/${stem}.obj")
  endforeach()
  execute_process(COMMAND "${LLD_LINK}" /nologo /nodefaultlib /entry:mainCRTStartup /subsystem:console
      "/out:${msvc_dir}/msvc_host.exe" ${objects} "${MSVCRT_LIB}"
      "${WORK}/prefix/lib/reelbin.lib" "${WORK}/prefix/lib/hxclipctl.lib" "${WORK}/prefix/lib/hxutil.lib"
    RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "Microsoft-ABI host does not link against the installed .lib files")
  endif()
  copy_dlls_to("${msvc_dir}")
  execute_process(COMMAND ${run} "${msvc_dir}/msvc_host.exe" WORKING_DIRECTORY "${msvc_dir}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(status OR NOT out MATCHES "round done")
    message(FATAL_ERROR "Microsoft-ABI host against the installed .lib files failed: ${out}")
  endif()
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
