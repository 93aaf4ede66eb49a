# The limit tests call the gateway in-process, so they contain the gateway unit too.
target_sources(test_limits PRIVATE ${CMAKE_SOURCE_DIR}/rungcut_mex.cpp)
