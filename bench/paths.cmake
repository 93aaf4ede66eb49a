# The reduction end to end (its two engines, and the parallel solve): the problem generators of the flow
# benchmark.
target_sources(bench_paths PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/flow/instances.cpp)
target_sources(bench_threads PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/flow/instances.cpp)
