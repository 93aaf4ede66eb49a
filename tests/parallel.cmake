# The frames example with workers of Octave's parallel package (scripts/deps.sh installs octave-parallel):
# the workers give what one process gives and leave the log files of the caller's folder alone.
if(OCTAVE_CLI)
  add_test(NAME octave_parallel
    COMMAND ${OCTAVE_CLI} --no-history --no-window-system --norc
      --eval "addpath('${CMAKE_BINARY_DIR}'); addpath('${CMAKE_CURRENT_SOURCE_DIR}/octave'); parallel_test")
  set_tests_properties(octave_parallel PROPERTIES LABELS octave TIMEOUT 600)
endif()
