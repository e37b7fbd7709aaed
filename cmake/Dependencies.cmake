# The libraries the engine builds on, found once for the main build and the fuzz build alike.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ODE REQUIRED IMPORTED_TARGET ode)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
set(OpenGL_GL_PREFERENCE LEGACY)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(Threads REQUIRED)
# glTF 2.0 and OBJ models: the parsers' shared libraries, so that their heavy headers are not
# compiled here.
find_package(TinyGLTF REQUIRED)
find_package(tinyobjloader REQUIRED)
