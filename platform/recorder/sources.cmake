# The recorders, each part of the platform library when its library is found:
# GIF (giflib), WebP (libwebp), MP4 (FFmpeg's libraries).
find_package(GIF QUIET)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(WEBP QUIET IMPORTED_TARGET libwebp)
  pkg_check_modules(WEBP_DEMUX QUIET IMPORTED_TARGET libwebpdemux)
  option(PLASMA_MP4 "Build MP4 recording when FFmpeg's libraries are found" ON)
  if(PLASMA_MP4)
    pkg_check_modules(FFMPEG QUIET IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
  endif()
endif()
set(PLASMA_RECORDER_DIR ${CMAKE_CURRENT_LIST_DIR})

if(GIF_FOUND)
  target_sources(platform PRIVATE ${PLASMA_RECORDER_DIR}/gif_recorder.cpp)
  target_link_libraries(platform PUBLIC GIF::GIF)
  target_compile_definitions(platform PUBLIC PLASMA_HAVE_RECORDER PLASMA_HAVE_GIF)
else()
  message(STATUS "giflib not found: no GIF recording")
endif()
if(WEBP_FOUND)
  target_sources(platform PRIVATE ${PLASMA_RECORDER_DIR}/webp_recorder.cpp)
  target_link_libraries(platform PUBLIC PkgConfig::WEBP)
  target_compile_definitions(platform PUBLIC PLASMA_HAVE_WEBP)
else()
  message(STATUS "libwebp not found: no WebP recording")
endif()
if(FFMPEG_FOUND)
  target_sources(platform PRIVATE ${PLASMA_RECORDER_DIR}/mp4_recorder.cpp)
  target_link_libraries(platform PUBLIC PkgConfig::FFMPEG)
  target_compile_definitions(platform PUBLIC PLASMA_HAVE_MP4)
else()
  message(STATUS "MP4 recording: not built (FFmpeg's libavformat, libavcodec and libswscale not found, or PLASMA_MP4 is off)")
endif()

if(PLASMA_BUILD_TESTS)
  add_executable(capture_tests ${CMAKE_SOURCE_DIR}/platform/capture/tests/capture_test.cpp)
  target_link_libraries(capture_tests PRIVATE platform test_support GTest::gtest_main)
  gtest_discover_tests(capture_tests)
endif()

if(PLASMA_BUILD_TESTS AND GIF_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/plasma-fixed/CMakeLists.txt)
  add_executable(recorder_tests
    ${PLASMA_RECORDER_DIR}/tests/gif_reader.cpp
    ${PLASMA_RECORDER_DIR}/tests/gif_recorder_test.cpp
    ${PLASMA_RECORDER_DIR}/tests/end_to_end_test.cpp
  )
  target_link_libraries(recorder_tests PRIVATE platform plasma_fixed_core test_support GIF::GIF GTest::gtest_main)
  target_compile_definitions(recorder_tests PRIVATE PLASMA_FIXED_BIN="$<TARGET_FILE:plasma-fixed>")
  add_dependencies(recorder_tests plasma-fixed)
  gtest_discover_tests(recorder_tests)
endif()

if(PLASMA_BUILD_TESTS AND WEBP_FOUND AND WEBP_DEMUX_FOUND)
  add_executable(webp_recorder_tests
    ${PLASMA_RECORDER_DIR}/tests/webp_reader.cpp
    ${PLASMA_RECORDER_DIR}/tests/webp_recorder_test.cpp
  )
  target_link_libraries(webp_recorder_tests PRIVATE platform test_support PkgConfig::WEBP_DEMUX GTest::gtest_main)
  gtest_discover_tests(webp_recorder_tests)
endif()

if(PLASMA_BUILD_TESTS AND FFMPEG_FOUND)
  add_executable(mp4_recorder_tests
    ${PLASMA_RECORDER_DIR}/tests/mp4_reader.cpp
    ${PLASMA_RECORDER_DIR}/tests/mp4_recorder_test.cpp
  )
  target_link_libraries(mp4_recorder_tests PRIVATE platform test_support PkgConfig::FFMPEG GTest::gtest_main)
  gtest_discover_tests(mp4_recorder_tests)
endif()
