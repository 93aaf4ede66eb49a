# The gateway unit belongs to the module, not the library: the in-process gateway test compiles it too.
target_sources(test_gateway PRIVATE ${CMAKE_SOURCE_DIR}/rungcut_mex.cpp)
set_target_properties(test_gateway PROPERTIES ENABLE_EXPORTS ON)
