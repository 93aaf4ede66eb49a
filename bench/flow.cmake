# The maximum-flow benchmark: its instance generators and the peer solvers (Boost push-relabel,
# LEMON Preflow, igraph) it compares the engine with.
find_package(Boost REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(IGRAPH REQUIRED IMPORTED_TARGET igraph)
find_library(LEMON_LIBRARY NAMES lemon emon REQUIRED)

target_sources(bench_flow PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/flow/child.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/flow/engine.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/flow/instances.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/flow/peer_boost.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/flow/peer_igraph.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/flow/peer_lemon.cpp)
target_include_directories(bench_flow SYSTEM PRIVATE ${Boost_INCLUDE_DIRS})
target_link_libraries(bench_flow PRIVATE ${LEMON_LIBRARY} PkgConfig::IGRAPH)

string(TOUPPER "${CMAKE_BUILD_TYPE}" _bench_build_type)
target_compile_definitions(bench_flow PRIVATE
  RUNGCUT_BENCH_FLAGS="${CMAKE_BUILD_TYPE}: ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_bench_build_type}}"
  RUNGCUT_BENCH_BINARY_DIR="${CMAKE_BINARY_DIR}"
  RUNGCUT_BENCH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# A few seconds on tiny instances: every solver must report the engine's flow value.
if(RUNGCUT_TESTS)
  add_test(NAME bench_flow_smoke COMMAND bench_flow --smoke --no-octave)
endif()

# The reduction as a MEX function without the gateway: timed against rungcut_mex in one Octave session,
# it isolates the gateway's own cost.
add_library(rungcut_bare_mex MODULE ${CMAKE_CURRENT_SOURCE_DIR}/flow/bare_mex.cpp)
target_link_libraries(rungcut_bare_mex PRIVATE rungcut)
target_link_directories(rungcut_bare_mex PRIVATE ${OCTAVE_LIB_DIR})
target_link_libraries(rungcut_bare_mex PRIVATE octinterp octave)
target_link_options(rungcut_bare_mex PRIVATE -Wl,-Bsymbolic)
set_target_properties(rungcut_bare_mex PROPERTIES PREFIX "" SUFFIX ".mex"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(bench_flow rungcut_bare_mex rungcut_mex)
