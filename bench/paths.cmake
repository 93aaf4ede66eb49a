# The reduction's two engines end to end: the problem generators of the flow benchmark.
target_sources(bench_paths PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/flow/instances.cpp)
