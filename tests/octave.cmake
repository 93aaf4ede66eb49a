# Tests that load the module into GNU Octave, the real client.
if(OCTAVE_CLI)
  add_test(NAME octave_gateway
    COMMAND ${OCTAVE_CLI} --no-history --no-window-system --norc
      --eval "addpath('${CMAKE_BINARY_DIR}'); addpath('${CMAKE_CURRENT_SOURCE_DIR}/octave'); gateway_tests")
  set_tests_properties(octave_gateway PROPERTIES LABELS octave TIMEOUT 600)
endif()
if(OCTAVE_CLI)
  # The process interrupts itself during a long call (SIGINT, as Ctrl-C sends it).
  add_test(NAME octave_interrupt
    COMMAND ${OCTAVE_CLI} --no-history --no-window-system --norc
      --eval "addpath('${CMAKE_BINARY_DIR}'); addpath('${CMAKE_CURRENT_SOURCE_DIR}/octave'); interrupt_tests")
  set_tests_properties(octave_interrupt PROPERTIES LABELS octave TIMEOUT 300)
endif()
