# Out of memory: calls under an address-space limit, in-process and in Octave.
add_executable(test_oom ${CMAKE_CURRENT_SOURCE_DIR}/oom/test_oom.cpp ${CMAKE_SOURCE_DIR}/rungcut_mex.cpp)
target_link_libraries(test_oom PRIVATE rungcut mexhost GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_oom DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
if(OCTAVE_CLI)
  add_test(NAME octave_oom
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/oom/octave_oom.sh ${OCTAVE_CLI} ${CMAKE_BINARY_DIR}
      ${CMAKE_CURRENT_SOURCE_DIR}/oom)
  set_tests_properties(octave_oom PROPERTIES LABELS octave TIMEOUT 300)
endif()
