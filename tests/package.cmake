# The toolbox and package targets, and the test that installs the Octave package into a temporary
# prefix, loads it, solves and runs the tests of its help file.
include(${CMAKE_SOURCE_DIR}/package/rungcut.cmake)
if(OCTAVE_CLI)
  add_test(NAME octave_package_tarball
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT_DIR=${CMAKE_BINARY_DIR}/package_test
            -P ${CMAKE_SOURCE_DIR}/package/make_package.cmake)
  set_tests_properties(octave_package_tarball PROPERTIES FIXTURES_SETUP rungcut_tarball LABELS octave)
  add_test(NAME octave_package
    COMMAND ${OCTAVE_CLI} --no-history --no-window-system --norc
      --eval "addpath('${CMAKE_CURRENT_SOURCE_DIR}/octave'); package_test('${CMAKE_BINARY_DIR}/package_test')")
  # pkg install runs make with as many jobs as OMP_NUM_THREADS allows.
  set_tests_properties(octave_package PROPERTIES FIXTURES_REQUIRED rungcut_tarball LABELS octave
    TIMEOUT 900 ENVIRONMENT OMP_NUM_THREADS=4)
endif()
