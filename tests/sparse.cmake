# A test-only MEX module that exposes the sparse conversions to Octave.
add_library(sparse_probe MODULE ${CMAKE_CURRENT_SOURCE_DIR}/octave/sparse_probe.cpp)
target_link_libraries(sparse_probe PRIVATE rungcut)
target_link_directories(sparse_probe PRIVATE ${OCTAVE_LIB_DIR})
target_link_libraries(sparse_probe PRIVATE octinterp octave)
set_target_properties(sparse_probe PROPERTIES PREFIX "" SUFFIX ".mex"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/octave)
if(OCTAVE_CLI)
  add_test(NAME octave_sparse
    COMMAND ${OCTAVE_CLI} --no-history --no-window-system --norc
      --eval "addpath('${CMAKE_CURRENT_BINARY_DIR}/octave'); addpath('${CMAKE_CURRENT_SOURCE_DIR}/octave'); sparse_tests")
  set_tests_properties(octave_sparse PROPERTIES LABELS octave TIMEOUT 300)
endif()
