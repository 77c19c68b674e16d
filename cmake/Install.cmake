# cmake --install: the public headers under include/reelbin/, the libraries
# (on Windows also reelbin.lib, ... for Microsoft's linker),
# the CMake package Reelbin (find_package(Reelbin), Reelbin::reelbin and
# Reelbin::reelbin_load) and the pkg-config file reelbin.pc.
include(CMakePackageConfigHelpers)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/reelbin DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS reelbin reelbin_load hxclipctl hxutil hxsync hxedlconv ${REELBIN_EXTRA_INSTALL_TARGETS}
  EXPORT ReelbinTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Windows: COFF import libraries for Microsoft's linker beside MinGW's.
include(${CMAKE_CURRENT_LIST_DIR}/ImportLibraries.cmake)
reelbin_coff_import_libraries(reelbin reelbin_load hxclipctl hxutil hxsync hxedlconv)
if(REELBIN_COFF_IMPORT_FILES)
  install(FILES ${REELBIN_COFF_IMPORT_FILES} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(EXPORT ReelbinTargets NAMESPACE Reelbin::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Reelbin)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ReelbinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ReelbinConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Reelbin)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ReelbinConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ReelbinConfig.cmake ${PROJECT_BINARY_DIR}/ReelbinConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Reelbin)

file(RELATIVE_PATH REELBIN_PC_TO_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
configure_file(${CMAKE_CURRENT_LIST_DIR}/reelbin.pc.in ${PROJECT_BINARY_DIR}/reelbin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/reelbin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
