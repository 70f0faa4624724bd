# The terminal backend: compiled in when libtermkey is there.
pkg_check_modules(TERMKEY IMPORTED_TARGET termkey)
if(TERMKEY_FOUND)
  set(_terminal ${CMAKE_CURRENT_LIST_DIR})
  add_library(terminal_core STATIC ${_terminal}/picture.cpp ${_terminal}/key_decoder.cpp)
  target_include_directories(terminal_core PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(terminal_core PUBLIC PkgConfig::TERMKEY)
  # Pictures in real pixels (sixel, kitty graphics) and the sharp mosaic.
  pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
  target_sources(terminal_core PRIVATE ${_terminal}/mosaic.cpp ${_terminal}/sixel.cpp ${_terminal}/kitty.cpp
                 ${_terminal}/pixel_box.cpp ${_terminal}/capabilities.cpp ${_terminal}/frame_writer.cpp)
  target_link_libraries(terminal_core PUBLIC PkgConfig::ZLIB)
  target_sources(platform PRIVATE ${_terminal}/terminal_backend.cpp)
  target_link_libraries(platform PUBLIC terminal_core)
  target_compile_definitions(platform PRIVATE PLASMA_HAVE_TERMINAL=1)

  if(PLASMA_BUILD_TESTS)
    pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
    # Our sixel output is read back with the library's decoder.
    pkg_check_modules(SIXEL REQUIRED IMPORTED_TARGET libsixel)
    add_executable(terminal_tests
      ${_terminal}/tests/picture_test.cpp
      ${_terminal}/tests/key_decoder_test.cpp
      ${_terminal}/tests/tmux_test.cpp
      ${_terminal}/tests/pty_test.cpp
      ${_terminal}/tests/mosaic_test.cpp
      ${_terminal}/tests/pixels_test.cpp
      ${_terminal}/tests/capabilities_test.cpp
    )
    target_link_libraries(terminal_tests PRIVATE terminal_core platform PkgConfig::VTERM PkgConfig::SIXEL test_support
                          GTest::gtest_main)
    if(EXISTS ${CMAKE_SOURCE_DIR}/plasma-fixed/CMakeLists.txt)
      target_compile_definitions(terminal_tests PRIVATE PLASMA_FIXED_BIN="$<TARGET_FILE:plasma-fixed>")
      add_dependencies(terminal_tests plasma-fixed)
    endif()
    if(EXISTS ${CMAKE_SOURCE_DIR}/plasma-palette/CMakeLists.txt)
      target_compile_definitions(terminal_tests PRIVATE PLASMA_PALETTE_BIN="$<TARGET_FILE:plasma-palette>")
      add_dependencies(terminal_tests plasma-palette)
    endif()
    gtest_discover_tests(terminal_tests)

    # The mosaics measured against today's area average on screenshots.
    add_executable(terminal_mosaic_report ${_terminal}/tools/mosaic_report.cpp)
    target_link_libraries(terminal_mosaic_report PRIVATE terminal_core test_support)

    # Real terminals that show pictures (xterm with sixel, kitty), on a
    # virtual X server.
    pkg_check_modules(SCREEN_X11 QUIET IMPORTED_TARGET x11)
    if(SCREEN_X11_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/plasma-tricks/CMakeLists.txt)
      add_executable(terminal_screen_tests ${_terminal}/tests/screen_test.cpp)
      target_link_libraries(terminal_screen_tests PRIVATE platform test_support PkgConfig::SCREEN_X11 GTest::gtest_main)
      target_compile_definitions(terminal_screen_tests PRIVATE PLASMA_TRICKS_BIN="$<TARGET_FILE:plasma-tricks>")
      add_dependencies(terminal_screen_tests plasma-tricks)
      gtest_discover_tests(terminal_screen_tests)
    endif()
  endif()
endif()

if(TERMKEY_FOUND AND PLASMA_BUILD_BENCH)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(terminal_bench ${CMAKE_SOURCE_DIR}/bench/terminal_sizes_bench.cpp)
    target_link_libraries(terminal_bench PRIVATE terminal_core platform benchmark::benchmark)
  endif()
endif()
