# Targets for Octave and MATLAB users:
#   rungcut_toolbox (part of the default build): copies the help file, the helpers and the examples
#     next to the module in the build folder, so that one addpath of that folder gives them all and
#     "help rungcut_mex" finds its text beside the module;
#   rungcut_package: the Octave package ${CMAKE_BINARY_DIR}/rungcut-<version>.tar.gz for "pkg install".
include_guard(GLOBAL)

# The help file and the helpers are the rungcut_*.m files at the top of the sources (the MATLAB build
# script is not one of them); the octave_help test checks them against package/INDEX.
file(GLOB RUNGCUT_USER_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/rungcut_*.m ${CMAKE_SOURCE_DIR}/examples/*.m)
set(copies)
foreach(src ${RUNGCUT_USER_FILES})
  get_filename_component(name ${src} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${CMAKE_BINARY_DIR}/${name}
    DEPENDS ${src} VERBATIM)
  list(APPEND copies ${CMAKE_BINARY_DIR}/${name})
endforeach()
add_custom_target(rungcut_toolbox ALL DEPENDS ${copies})
add_dependencies(rungcut_toolbox rungcut_mex)

add_custom_target(rungcut_package
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT_DIR=${CMAKE_BINARY_DIR}
          -P ${CMAKE_SOURCE_DIR}/package/make_package.cmake
  COMMENT "Assembling the Octave package" VERBATIM)
