# plasma_program(<name> LINKS <libraries>...)
#
# One program of the series, from the files of its directory: the frame
# computation <name>.cpp (dashes as underscores) as the library <name>_core
# over the given libraries, main.cpp as the program over the host, installed,
# and the tests of its frame computation from tests/ (the built programs
# themselves are run by tests/end_to_end, from the catalogue in tests/support).
function(plasma_program name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LINKS")
  string(REPLACE "-" "_" id ${name})
  string(TOUPPER ${id} ID)

  add_library(${id}_core STATIC ${id}.cpp)
  plasma_headers(${id}_core)
  target_link_libraries(${id}_core PUBLIC ${ARG_LINKS})

  add_executable(${name} main.cpp ${PROJECT_SOURCE_DIR}/platform/host/early_start.cpp)
  target_link_libraries(${name} PRIVATE ${id}_core host plasma_generated)
  install(TARGETS ${name} RUNTIME DESTINATION bin)

  if(PLASMA_BUILD_TESTS)
    add_executable(${id}_tests tests/${id}_test.cpp)
    target_link_libraries(${id}_tests PRIVATE ${id}_core program_catalogue GTest::gtest_main)
    add_dependencies(${id}_tests ${name})
    # Test names say which program they test: plasma-fixed.PlasmaFixed....
    gtest_discover_tests(${id}_tests TEST_PREFIX "${name}.")
  endif()
endfunction()
