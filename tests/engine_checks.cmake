# test_engine_checks compiles the flow network's sources again, without NDEBUG, so that it runs the engine
# as a debugging build has it, assertions included; its own objects take the place of the library's.
set(ENGINE_SOURCES ${CMAKE_SOURCE_DIR}/code/maxflow/graph.cpp ${CMAKE_SOURCE_DIR}/code/maxflow/maxflow.cpp)
target_sources(test_engine_checks PRIVATE ${ENGINE_SOURCES})
set_source_files_properties(${ENGINE_SOURCES} PROPERTIES COMPILE_OPTIONS -UNDEBUG)
