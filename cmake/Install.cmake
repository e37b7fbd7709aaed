# What `cmake --install` puts into a prefix, in two components that become the two Debian
# packages (cmake/Packaging.cmake):
#   game  (driftfield)        games/driftfield                the game, started in its data folder
#                                                             by a small launcher
#                             libexec/driftfield/driftfield   the game's program itself
#                             share/games/driftfield/         the models it reads from the folder
#                                                             it runs in
#                             share/applications, icons       the desktop entry and the icon
#                             games/driftfield-autoplay       the game without a player
#   dev   (libdriftfield-dev) lib/, include/driftfield/       the engine's libraries, its headers
#                                                             by library, and Engine.h, all of them
#                             lib/cmake/Driftfield/           the CMake package: find_package(Driftfield)
#                             bin/3dsinfo, 3dsinfo-meshes, modelinfo, 3ds2gltf, heightinfo,
#                             make_heightmap, archiveinfo
#                             share/doc/driftfield/examples/  the examples, as documentation
#                             share/doc/driftfield/api/       the API reference, when doxygen made
#                                                             it (cmake/Docs.cmake)
# Every installed program has a manual page: packaging/man/<program>.<section>, one file per
# program, installed with driftfield_install_program (tests/Package checks that none lacks one).
include(CMakePackageConfigHelpers)

set(DRIFTFIELD_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Driftfield)

# The manual page packaging/man/<name>.<section>, compressed as a distribution ships it.
function(driftfield_install_manual name section component)
  set(page ${PROJECT_SOURCE_DIR}/packaging/man/${name}.${section})
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "${name} is installed but has no manual page ${page}")
  endif()
  # Made again when the page changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  set(compressed ${PROJECT_BINARY_DIR}/packaging/man/${name}.${section}.gz)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging/man)
  execute_process(COMMAND gzip -9 -n -c ${page} OUTPUT_FILE ${compressed} COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

# Installs a program of this tree under its installed name, with its manual page:
#   driftfield_install_program(TARGET target NAME name DESTINATION dir SECTION 1|6 COMPONENT game|dev)
# A new tool needs one such call and its page in packaging/man/.
function(driftfield_install_program)
  cmake_parse_arguments(arg "" "TARGET;NAME;DESTINATION;SECTION;COMPONENT" "" ${ARGN})
  if(NOT TARGET ${arg_TARGET})
    return()
  endif()
  if(arg_NAME STREQUAL arg_TARGET)
    install(TARGETS ${arg_TARGET} RUNTIME DESTINATION ${arg_DESTINATION} COMPONENT ${arg_COMPONENT})
  else()
    install(PROGRAMS $<TARGET_FILE:${arg_TARGET}> DESTINATION ${arg_DESTINATION} RENAME ${arg_NAME}
      COMPONENT ${arg_COMPONENT})
    # A renamed program is copied as a file: strip it here when the installed programs are
    # stripped.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}/${arg_NAME}\")
    endif()" COMPONENT ${arg_COMPONENT})
  endif()
  driftfield_install_manual(${arg_NAME} ${arg_SECTION} ${arg_COMPONENT})
endfunction()

# Each package's copyright file and changelog, where a distribution looks for them, and its
# lintian overrides.
function(driftfield_install_package_documents package component)
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
  if(NOT EXISTS ${changelog} OR ${PROJECT_SOURCE_DIR}/packaging/debian/changelog IS_NEWER_THAN ${changelog})
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
    execute_process(COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
      OUTPUT_FILE ${changelog} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  # The lintian warnings the package keeps, each with its reason (packaging/lintian/<package>).
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian/${package}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
endfunction()

# --- the engine for developers -------------------------------------------------------------
# Users link Driftfield::<library>; the same names work inside this tree, so the examples build
# the same way here and against an installed package.
install(TARGETS ${DRIFTFIELD_LAYERS} Platform Engine EXPORT DriftfieldTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
foreach(library ${DRIFTFIELD_LAYERS} Platform Engine)
  add_library(Driftfield::${library} ALIAS ${library})
endforeach()
# Static libraries keep their debugging information through a plain install; a stripped
# install (the package's) leaves it behind, with the build's paths it names.
foreach(library ${DRIFTFIELD_LAYERS})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${library}>\")
  endif()" COMPONENT dev)
endforeach()
# Each library's public headers in a folder of its own, as the tree includes them; the
# headers of a library's Internal/ folder stay behind.
foreach(library ${DRIFTFIELD_LAYERS})
  get_target_property(headers ${library} DRIFTFIELD_PUBLIC_HEADERS)
  get_target_property(package_folder ${library} DRIFTFIELD_PACKAGE_FOLDER)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/driftfield/${package_folder} COMPONENT dev)
endforeach()
install(FILES ${DRIFTFIELD_ENGINE_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/driftfield COMPONENT dev)
install(EXPORT DriftfieldTargets NAMESPACE Driftfield:: DESTINATION ${DRIFTFIELD_PACKAGE_DIR} COMPONENT dev)
# The package's configuration looks for GDAL when it holds Driftfield::TerrainGDAL.
if(TARGET TerrainGDAL)
  set(DRIFTFIELD_WITH_GDAL TRUE)
else()
  set(DRIFTFIELD_WITH_GDAL FALSE)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DriftfieldConfig.cmake.in
  ${PROJECT_BINARY_DIR}/DriftfieldConfig.cmake INSTALL_DESTINATION ${DRIFTFIELD_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DriftfieldConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/DriftfieldConfig.cmake ${PROJECT_BINARY_DIR}/DriftfieldConfigVersion.cmake
  DESTINATION ${DRIFTFIELD_PACKAGE_DIR} COMPONENT dev)
# The examples as documentation: each folder builds on its own against the installed package.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT dev)
# 3dsinfo --meshes runs 3dsinfo-meshes from its own folder.
driftfield_install_program(TARGET 3dsinfo NAME 3dsinfo DESTINATION ${CMAKE_INSTALL_BINDIR} SECTION 1 COMPONENT dev)
driftfield_install_program(TARGET 3dsinfo-meshes NAME 3dsinfo-meshes DESTINATION ${CMAKE_INSTALL_BINDIR}
  SECTION 1 COMPONENT dev)
foreach(tool modelinfo 3ds2gltf heightinfo make_heightmap archiveinfo)
  driftfield_install_program(TARGET ${tool} NAME ${tool} DESTINATION ${CMAKE_INSTALL_BINDIR} SECTION 1 COMPONENT dev)
endforeach()
driftfield_install_package_documents(libdriftfield-dev dev)

# --- the game --------------------------------------------------------------------------------
# The game reads disk.3ds and nave.3ds from the folder it starts in; the launcher starts it in
# the data folder, found relative to the launcher so that the prefix can move.
if(TARGET driftfield)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/driftfield.in ${PROJECT_BINARY_DIR}/packaging/driftfield @ONLY)
  install(TARGETS driftfield RUNTIME DESTINATION ${DRIFTFIELD_INSTALL_GAMEPROGRAMDIR} COMPONENT game)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/driftfield DESTINATION ${DRIFTFIELD_INSTALL_GAMESDIR}
    COMPONENT game)
  driftfield_install_manual(driftfield 6 game)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/disk.3ds ${PROJECT_SOURCE_DIR}/assets/nave.3ds
    DESTINATION ${DRIFTFIELD_INSTALL_GAMEDATADIR} COMPONENT game)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/driftfield.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/driftfield.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps COMPONENT game)
  # A name of its own beside the game.
  driftfield_install_program(TARGET autoplay NAME driftfield-autoplay DESTINATION ${DRIFTFIELD_INSTALL_GAMESDIR}
    SECTION 6 COMPONENT game)
  driftfield_install_package_documents(driftfield game)
endif()

include(cmake/Packaging.cmake)
