# The web page: with Emscripten, the backend of every program; natively, the
# tests of its parts that do not need a browser.
set(_web ${CMAKE_CURRENT_LIST_DIR})
set(_window ${CMAKE_CURRENT_LIST_DIR}/../window)

if(EMSCRIPTEN)
  # The window's picture, font, geometry and key map, as they are; SDL's key
  # names come from Emscripten's own headers (no SDL library is linked).
  target_sources(platform PRIVATE
    ${_web}/web_backend.cpp ${_web}/key_codes.cpp ${_web}/png_encoder.cpp ${_web}/png_file.cpp
    ${_window}/console_font.cpp ${_window}/geometry.cpp ${_window}/key_map.cpp ${_window}/picture.cpp)
  target_include_directories(platform PUBLIC ${EMSCRIPTEN_SYSROOT}/include/SDL)
  target_compile_definitions(platform PRIVATE PLASMA_HAVE_WEB=1)
  target_compile_options(platform PUBLIC -fexceptions -msimd128)
  # Every program a module that the page loads and starts itself, with its
  # waits suspended and resumed (Asyncify), exceptions for the way out, and
  # memory of a fixed size so that the page's views into it stay valid.
  target_link_options(platform INTERFACE
    -fexceptions
    -sASYNCIFY=1
    "-sASYNCIFY_IMPORTS=['plasma_page_wait_display','plasma_page_wait_input']"
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sENVIRONMENT=web -sINVOKE_RUN=0
    -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=0 -sTOTAL_STACK=1048576
    "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_plasma_web_key','_plasma_web_close','_plasma_web_set_aspect','_plasma_web_screenshot','_plasma_web_text']"
    "-sEXPORTED_RUNTIME_METHODS=['ccall','UTF8ToString','stringToUTF8','lengthBytesUTF8']"
    --js-library ${_web}/library_plasma.js)
  set_property(TARGET platform APPEND PROPERTY INTERFACE_LINK_DEPENDS ${_web}/library_plasma.js)
  message(STATUS "Web page: the programs as WebAssembly modules")
  return()
endif()

if(NOT PLASMA_BUILD_TESTS)
  return()
endif()

# The page's screenshots, checked against the native ones.
add_executable(web_tests ${_web}/png_encoder.cpp ${_web}/tests/png_encoder_test.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(web_tests PRIVATE platform test_support ZLIB::ZLIB GTest::gtest_main)
# The browser's key codes through the window's key map (its SDL key names).
if(TARGET window_parts)
  target_sources(web_tests PRIVATE ${_web}/key_codes.cpp ${_web}/tests/key_codes_test.cpp)
  target_link_libraries(web_tests PRIVATE window_parts)
endif()
gtest_discover_tests(web_tests)

# The frames the browser tests compare the page's with (make test-web).
add_executable(frame_reference ${_web}/tests/frame_reference.cpp)
target_link_libraries(frame_reference PRIVATE plasma_array_core plasma_fixed_core plasma_tricks_core plasma_palette_core)
