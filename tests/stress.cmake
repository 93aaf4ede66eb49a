# Thousands of calls in one Octave process: memory, open files and the leak report stay clean.
if(OCTAVE_CLI)
  add_test(NAME octave_stress
    COMMAND ${OCTAVE_CLI} --no-history --no-window-system --norc
      --eval "addpath('${CMAKE_BINARY_DIR}'); addpath('${CMAKE_CURRENT_SOURCE_DIR}/octave'); stress_tests")
  set_tests_properties(octave_stress PROPERTIES LABELS octave TIMEOUT 600)
endif()
