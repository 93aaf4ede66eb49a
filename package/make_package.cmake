# Assembles the Octave package tarball rungcut-<version>.tar.gz, which "pkg install" builds offline.
#   cmake -DSOURCE_DIR=<repository> -DOUT_DIR=<folder for the tarball> -P package/make_package.cmake
# Layout: DESCRIPTION, INDEX, COPYING, post_install.m; inst/ with the help file, the helpers and the
# examples; src/ with the Makefile, the gateway and the code/ tree (includes are written from the
# repository root, so src/ stands for it).
cmake_minimum_required(VERSION 3.18)
if(NOT SOURCE_DIR OR NOT OUT_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<repository> -DOUT_DIR=<folder> -P make_package.cmake")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
get_filename_component(OUT_DIR "${OUT_DIR}" ABSOLUTE)
set(pkgdir ${SOURCE_DIR}/package)

file(STRINGS ${pkgdir}/DESCRIPTION name_line REGEX "^Name:")
file(STRINGS ${pkgdir}/DESCRIPTION version_line REGEX "^Version:")
string(REGEX REPLACE "^Name:[ \t]*" "" name "${name_line}")
string(REGEX REPLACE "^Version:[ \t]*" "" version "${version_line}")
set(top ${name}-${version})
set(stage ${OUT_DIR}/package_stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${top}/inst ${stage}/${top}/src)

file(COPY ${pkgdir}/DESCRIPTION ${pkgdir}/INDEX ${pkgdir}/COPYING ${pkgdir}/post_install.m
     DESTINATION ${stage}/${top})
file(COPY ${pkgdir}/src/Makefile ${SOURCE_DIR}/rungcut_mex.cpp DESTINATION ${stage}/${top}/src)
file(GLOB_RECURSE code RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/code/*.cpp ${SOURCE_DIR}/code/*.h
     ${SOURCE_DIR}/code/*.map)
foreach(f ${code})
  get_filename_component(d ${f} DIRECTORY)
  file(COPY ${SOURCE_DIR}/${f} DESTINATION ${stage}/${top}/src/${d})
endforeach()

# The help file, the helpers and the examples, as the toolbox target copies them.
file(GLOB user_files ${SOURCE_DIR}/rungcut_*.m ${SOURCE_DIR}/examples/*.m)
file(COPY ${user_files} DESTINATION ${stage}/${top}/inst)

set(tarball ${OUT_DIR}/${top}.tar.gz)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${tarball} ${top}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not write ${tarball}")
endif()
file(REMOVE_RECURSE ${stage})
message(STATUS "Octave package: ${tarball}")
