# Targets for Octave and MATLAB users:
#   rungcut_toolbox (part of the default build): copies the help file, the helpers and the examples
#     next to the module in the build folder, so that one addpath of that folder gives them all and
#     "help rungcut_mex" finds its text beside the module;
#   rungcut_package: the Octave package ${CMAKE_BINARY_DIR}/rungcut-<version>.tar.gz for "pkg install".
include_guard(GLOBAL)

file(GLOB RUNGCUT_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.m)
set(RUNGCUT_USER_FILES
  ${CMAKE_SOURCE_DIR}/rungcut_mex.m ${CMAKE_SOURCE_DIR}/rungcut_grid_edges.m
  ${CMAKE_SOURCE_DIR}/rungcut_convex_f2.m ${CMAKE_SOURCE_DIR}/rungcut_energy.m ${RUNGCUT_EXAMPLES})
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
