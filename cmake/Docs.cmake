# The API reference: doxygen over the public headers of every library (the .h files of its
# folder, never those of Internal/), with docs/api-mainpage.md as its first page. Built with
# everything when doxygen is there (Debian's `doxygen`, which scripts/install-deps installs),
# into <build>/docs/api/html, and installed with the package's documentation.
#   DRIFTFIELD_DOCS_DOXYFILE   the configured Doxyfile, which the test of the reference reads
find_program(DRIFTFIELD_DOXYGEN doxygen)
if(DRIFTFIELD_DOXYGEN)
  option(DRIFTFIELD_DOCS "Build the API reference with doxygen" ON)
elseif(DRIFTFIELD_DOCS)
  message(FATAL_ERROR "DRIFTFIELD_DOCS is on but doxygen is not found (scripts/install-deps installs it)")
endif()
if(NOT DRIFTFIELD_DOXYGEN)
  return()
endif()

# Each library's include folder in the build holds links to its public headers alone, at the
# path a user includes them by; stripping the folder leaves that path.
set(docs_input ${PROJECT_SOURCE_DIR}/docs/api-mainpage.md)
set(docs_strip "")
set(docs_headers "")
foreach(library ${DRIFTFIELD_LAYERS})
  get_target_property(package_folder ${library} DRIFTFIELD_PACKAGE_FOLDER)
  get_target_property(headers ${library} DRIFTFIELD_PUBLIC_HEADERS)
  get_target_property(include_root ${library} DRIFTFIELD_INCLUDE_ROOT)
  list(APPEND docs_input ${include_root}/driftfield/${package_folder})
  list(APPEND docs_strip ${include_root})
  list(APPEND docs_headers ${headers})
endforeach()
list(JOIN docs_input " " DRIFTFIELD_DOCS_INPUT)
list(JOIN docs_strip " " DRIFTFIELD_DOCS_STRIP)
set(DRIFTFIELD_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs/api)
set(DRIFTFIELD_DOCS_DOXYFILE ${PROJECT_BINARY_DIR}/docs/Doxyfile)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${DRIFTFIELD_DOCS_DOXYFILE} @ONLY)

if(NOT DRIFTFIELD_DOCS)
  return()
endif()
set(docs_index ${DRIFTFIELD_DOCS_OUTPUT}/html/index.html)
add_custom_command(OUTPUT ${docs_index}
  # A page of a class that is gone must not stay behind.
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${DRIFTFIELD_DOCS_OUTPUT}/html
  COMMAND ${DRIFTFIELD_DOXYGEN} ${DRIFTFIELD_DOCS_DOXYFILE}
  DEPENDS ${DRIFTFIELD_DOCS_DOXYFILE} ${PROJECT_SOURCE_DIR}/docs/api-mainpage.md ${docs_headers}
  COMMENT "Generating the API reference (${DRIFTFIELD_DOCS_OUTPUT}/html)"
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${docs_index})
# A build of some targets alone has no reference yet; its install goes on without one.
install(DIRECTORY ${DRIFTFIELD_DOCS_OUTPUT}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/api OPTIONAL COMPONENT dev)
