# What `cmake --install` puts under its prefix: the shared library with its soname links, the
# public header, a pkg-config file and a CMake package with the imported target kiv::kiv. The
# static layers stay in the build; the library needs only the system's shared libraries.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS kiv EXPORT kivTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/kiv.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(kiv_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kiv)
install(EXPORT kivTargets NAMESPACE kiv:: DESTINATION ${kiv_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kivConfig.cmake.in
    ${PROJECT_BINARY_DIR}/kivConfig.cmake INSTALL_DESTINATION ${kiv_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kivConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kivConfig.cmake ${PROJECT_BINARY_DIR}/kivConfigVersion.cmake
    DESTINATION ${kiv_cmake_dir})

# The pkg-config file finds the prefix from its own place, so that the tree can be moved.
set(kiv_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH kiv_pc_to_prefix /${kiv_pc_dir} /)
string(REGEX REPLACE "/$" "" kiv_pc_to_prefix "${kiv_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kiv.pc.in ${PROJECT_BINARY_DIR}/kiv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kiv.pc DESTINATION ${kiv_pc_dir})
