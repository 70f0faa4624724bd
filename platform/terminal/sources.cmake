# The terminal backend: compiled in when libtermkey is there.
pkg_check_modules(TERMKEY IMPORTED_TARGET termkey)
if(TERMKEY_FOUND)
  set(_terminal ${CMAKE_CURRENT_LIST_DIR})
  add_library(terminal_core STATIC ${_terminal}/picture.cpp ${_terminal}/key_decoder.cpp)
  target_include_directories(terminal_core PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(terminal_core PUBLIC PkgConfig::TERMKEY)
  target_sources(platform PRIVATE ${_terminal}/terminal_backend.cpp)
  target_link_libraries(platform PUBLIC terminal_core)
  target_compile_definitions(platform PRIVATE PLASMA_HAVE_TERMINAL=1)

  if(PLASMA_BUILD_TESTS)
    pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
    add_executable(terminal_tests
      ${_terminal}/tests/picture_test.cpp
      ${_terminal}/tests/key_decoder_test.cpp
    )
    target_link_libraries(terminal_tests PRIVATE terminal_core platform PkgConfig::VTERM GTest::gtest_main)
    gtest_discover_tests(terminal_tests)
  endif()
endif()
