# The Debian packages made of the install (`cpack -G DEB` in a build configured as README's
# "Installing" says): one per install component (cmake/Install.cmake).
#   driftfield          the game, section games, in the games paths
#   libdriftfield-dev   the engine for developers: static libraries, headers, CMake package,
#                       the 3dsinfo tools and the examples
# Each package's dependencies are lists below, one package (or set of choices) per entry, so
# that a new dependency is one more line. Run-time libraries of the installed programs are
# computed by dpkg-shlibdeps.
set(DRIFTFIELD_PACKAGE_MAINTAINER "Driftfield maintainers <maintainers@users.noreply.c-seed-5177c103.example>"
  CACHE STRING "The packages' Maintainer field")

# What a program built against the engine needs to compile and link: the development files of
# every outside library the engine's CMake package finds.
set(DRIFTFIELD_DEV_DEPENDS
  "cmake (>= 3.25)"
  "pkgconf | pkg-config"
  libode-dev
  "libglfw3-dev (>= 3.3)"
  libgl-dev
  libglu1-mesa-dev
  "libjpeg-dev | libjpeg62-turbo-dev"
  libpng-dev
  libtiff-dev
  libtinygltf-dev
  libtinyobjloader-dev)
# What the game needs beside the libraries its programs link (dpkg-shlibdeps finds those).
set(DRIFTFIELD_GAME_DEPENDS)
# Recommended with the game: the GL drivers most machines draw with.
set(DRIFTFIELD_GAME_RECOMMENDS libgl1-mesa-dri)
# Suggested with the game: a display to run driftfield-autoplay on without a screen.
set(DRIFTFIELD_GAME_SUGGESTS xvfb)

list(JOIN DRIFTFIELD_DEV_DEPENDS ", " dev_depends)
list(JOIN DRIFTFIELD_GAME_DEPENDS ", " game_depends)
list(JOIN DRIFTFIELD_GAME_RECOMMENDS ", " game_recommends)
list(JOIN DRIFTFIELD_GAME_SUGGESTS ", " game_suggests)

set(CPACK_PACKAGE_NAME driftfield)
set(CPACK_PACKAGE_VENDOR "Driftfield")
set(CPACK_PACKAGE_CONTACT "${DRIFTFIELD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The installed programs without their debugging information; the static libraries lose
# theirs too (cmake/Install.cmake).
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE driftfield)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Control files with the permissions dpkg and lintian expect.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME driftfield)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "${game_depends}")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "${game_recommends}")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS "${game_suggests}")
set(CPACK_COMPONENT_GAME_DESCRIPTION
  "steer a drifting ship over an endless landscape
A real-time 3D game. The window shows the view from behind a ship, a
rigid body in a world without gravity, over an endless textured landscape
drawn with continuous level of detail. The keys or a gamepad push and turn
the ship; it drifts until something pushes it again. Ten disks float above
the ground and jump away when the ship reaches them.

The package also holds driftfield-autoplay, which runs the game without a
player for checks, pictures and timings.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libdriftfield-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${dev_depends}")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "small real-time 3D engine for games (development files)
The engine of the driftfield game as static C++20 libraries with their
headers and a CMake package (find_package(Driftfield)): a 3DS model
reader, meshes with materials and textures, endless height-map terrain
drawn with ROAM level of detail, a rigid-body physics binding to ODE, and
a small scene graph, window and frame loop on OpenGL and GLFW.

It also holds the tools 3dsinfo and 3dsinfo-meshes, which describe 3DS
files as JSON, and the engine's examples, which build against it.")

include(CPack)
