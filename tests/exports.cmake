# The module built here exports exactly its two entry points.
add_test(NAME module_exports
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:rungcut_mex>
          -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)
