# The test blocks of the help file, the helpers and the examples, run in GNU Octave next to the
# built module, and the help texts as users see them.
if(OCTAVE_CLI)
  add_test(NAME octave_help
    COMMAND ${OCTAVE_CLI} --no-history --no-window-system --norc
      --eval "addpath('${CMAKE_CURRENT_SOURCE_DIR}/octave'); toolbox_tests('${CMAKE_BINARY_DIR}', '${CMAKE_SOURCE_DIR}')")
  set_tests_properties(octave_help PROPERTIES LABELS octave TIMEOUT 600)
endif()
