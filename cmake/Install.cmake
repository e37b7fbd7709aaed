# What `cmake --install` puts into a prefix, and the Debian package made of it (`cpack -G DEB`):
#   bin/driftfield                the game, started in its data folder by a small launcher
#   libexec/driftfield/           the game's program itself
#   share/driftfield/             the models the game reads from the folder it runs in
#   share/applications, icons     the desktop entry and the icon
#   bin/3dsinfo, bin/3dsinfo-meshes, bin/driftfield-autoplay
#   lib/, include/driftfield/     the engine's libraries, and its headers by library
#   lib/cmake/Driftfield/         the CMake package: find_package(Driftfield)
#   share/doc/driftfield/api/     the API reference, when doxygen made it (cmake/Docs.cmake)
include(CMakePackageConfigHelpers)

set(DRIFTFIELD_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Driftfield)

# The engine. Users link Driftfield::<library>; the same names work inside this tree, so the
# examples build the same way here and against an installed package.
install(TARGETS ${DRIFTFIELD_LAYERS} Platform Engine EXPORT DriftfieldTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(library ${DRIFTFIELD_LAYERS} Platform Engine)
  add_library(Driftfield::${library} ALIAS ${library})
endforeach()
# Each library's public headers in a folder of its own, as the tree includes them; the
# headers of a library's Internal/ folder stay behind.
foreach(library ${DRIFTFIELD_LAYERS})
  get_target_property(headers ${library} DRIFTFIELD_PUBLIC_HEADERS)
  get_target_property(package_folder ${library} DRIFTFIELD_PACKAGE_FOLDER)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/driftfield/${package_folder})
endforeach()
install(EXPORT DriftfieldTargets NAMESPACE Driftfield:: DESTINATION ${DRIFTFIELD_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DriftfieldConfig.cmake.in
  ${PROJECT_BINARY_DIR}/DriftfieldConfig.cmake INSTALL_DESTINATION ${DRIFTFIELD_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DriftfieldConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/DriftfieldConfig.cmake ${PROJECT_BINARY_DIR}/DriftfieldConfigVersion.cmake
  DESTINATION ${DRIFTFIELD_PACKAGE_DIR})

# The game reads disk.3ds and nave.3ds from the folder it starts in; the launcher starts it in
# the data folder, found relative to the launcher so that the prefix can move.
if(TARGET driftfield)
  set(game_dir ${CMAKE_INSTALL_LIBEXECDIR}/driftfield)
  set(data_dir ${CMAKE_INSTALL_DATADIR}/driftfield)
  file(RELATIVE_PATH DRIFTFIELD_BIN_TO_DATA ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${data_dir})
  file(RELATIVE_PATH DRIFTFIELD_BIN_TO_GAME ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${game_dir})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/driftfield.in ${PROJECT_BINARY_DIR}/packaging/driftfield @ONLY)
  install(TARGETS driftfield RUNTIME DESTINATION ${game_dir})
  install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/driftfield DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/assets/disk.3ds ${PROJECT_SOURCE_DIR}/assets/nave.3ds DESTINATION ${data_dir})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/driftfield.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/driftfield.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
endif()
if(TARGET 3dsinfo)
  # 3dsinfo --meshes runs 3dsinfo-meshes from its own folder.
  install(TARGETS 3dsinfo 3dsinfo-meshes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET autoplay)
  # A name of its own in a shared bin folder.
  install(PROGRAMS $<TARGET_FILE:autoplay> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME driftfield-autoplay)
  # A renamed program is copied as a file: strip it here when the installed programs are stripped.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/driftfield-autoplay\")
  endif()")
endif()

set(CPACK_PACKAGE_NAME driftfield)
set(CPACK_PACKAGE_VENDOR "Driftfield")
set(CPACK_PACKAGE_CONTACT "Driftfield developers <driftfield@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A ship drifting over an endless landscape, and the small 3D engine it runs on")
set(CPACK_PACKAGE_DESCRIPTION
  "A real-time 3D game: a ship, a rigid body in a world without gravity, drifts over an endless\n\
textured landscape and reaches for floating disks. Also the engine it is built on (3DS reader,\n\
meshes, ROAM terrain, physics binding) as static libraries with headers and a CMake package,\n\
and the tools 3dsinfo and driftfield-autoplay.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The installed programs without their debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libode8, libglfw3 (>= 3.3), libjpeg62-turbo | libjpeg62, libpng16-16 | libpng16-16t64, libgl1, libglu1-mesa")
# Building a program against the engine's libraries needs the development files as well.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
  "cmake, pkgconf, libode-dev, libglfw3-dev, libjpeg-dev, libpng-dev, libgl-dev, libglu1-mesa-dev")
# The glTF and OBJ readers link the parsers' shared libraries.
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libtinygltf2d, libtinyobjloader2rc10")
string(APPEND CPACK_DEBIAN_PACKAGE_SUGGESTS ", libtinygltf-dev, libtinyobjloader-dev")
include(CPack)
