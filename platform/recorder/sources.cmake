# The GIF recorder: part of the platform library when giflib is found.
find_package(GIF QUIET)
if(NOT GIF_FOUND)
  message(STATUS "giflib not found: --record and the recording hot key are left out")
  target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/no_recorder.cpp)
  return()
endif()

target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gif_recorder.cpp)
target_link_libraries(platform PUBLIC GIF::GIF)

if(PLASMA_BUILD_TESTS AND EXISTS ${CMAKE_SOURCE_DIR}/plasma-fixed/CMakeLists.txt)
  add_executable(recorder_tests
    ${CMAKE_CURRENT_LIST_DIR}/tests/gif_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/gif_recorder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/end_to_end_test.cpp
  )
  target_link_libraries(recorder_tests PRIVATE platform plasma_fixed_core test_support GIF::GIF GTest::gtest_main)
  target_compile_definitions(recorder_tests PRIVATE PLASMA_FIXED_BIN="$<TARGET_FILE:plasma-fixed>")
  add_dependencies(recorder_tests plasma-fixed)
  gtest_discover_tests(recorder_tests)
endif()
