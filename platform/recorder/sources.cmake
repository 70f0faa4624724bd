# The GIF recorder: part of the platform library when giflib is found.
find_package(GIF QUIET)
if(NOT GIF_FOUND)
  message(STATUS "giflib not found: --record and the recording hot key are left out")
  target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/no_recorder.cpp)
  return()
endif()

target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gif_recorder.cpp)
target_link_libraries(platform PUBLIC GIF::GIF)

if(PLASMA_BUILD_TESTS)
  add_library(gif_reader STATIC ${CMAKE_CURRENT_LIST_DIR}/tests/gif_reader.cpp)
  target_include_directories(gif_reader PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(gif_reader PUBLIC GIF::GIF)
  add_executable(recorder_tests ${CMAKE_CURRENT_LIST_DIR}/tests/gif_recorder_test.cpp)
  target_link_libraries(recorder_tests PRIVATE platform gif_reader test_support GTest::gtest_main)
  gtest_discover_tests(recorder_tests)
endif()
