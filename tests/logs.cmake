# test_logs runs this program in temporary directories to check the load-time log channels.
add_executable(logs_probe ${CMAKE_CURRENT_SOURCE_DIR}/logs_probe.cpp)
target_link_libraries(logs_probe PRIVATE rungcut mexhost)
add_dependencies(test_logs logs_probe)
target_compile_definitions(test_logs PRIVATE RUNGCUT_LOGS_PROBE="$<TARGET_FILE:logs_probe>")
