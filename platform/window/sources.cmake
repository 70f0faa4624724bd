# The window display, built when SDL2 is found; without it the program says
# that this build has no window support.
option(PLASMA_WINDOW "Build the window display when SDL2 is found" ON)
find_package(PkgConfig QUIET)
if(PLASMA_WINDOW AND PkgConfig_FOUND)
  pkg_check_modules(SDL2 QUIET IMPORTED_TARGET sdl2)
endif()

if(PLASMA_WINDOW AND SDL2_FOUND)
  set(PLASMA_WINDOW_DIR ${CMAKE_CURRENT_LIST_DIR})
  add_library(window_parts STATIC
    ${PLASMA_WINDOW_DIR}/key_map.cpp
  )
  target_include_directories(window_parts PUBLIC ${CMAKE_SOURCE_DIR})
  # The picture and the font are built without SDL2 too, for text screenshots.
  target_link_libraries(window_parts PUBLIC console_picture PkgConfig::SDL2)

  find_package(Threads REQUIRED)
  target_sources(platform PRIVATE ${PLASMA_WINDOW_DIR}/window_backend.cpp ${PLASMA_WINDOW_DIR}/x11_errors.cpp)
  target_link_libraries(platform PRIVATE window_parts Threads::Threads)
  target_compile_definitions(platform PRIVATE PLASMA_HAVE_WINDOW=1)
  # On an X server the window outlives its window manager's frame without
  # ending the program.
  pkg_check_modules(WINDOW_X11 QUIET IMPORTED_TARGET x11)
  if(WINDOW_X11_FOUND)
    target_link_libraries(platform PRIVATE PkgConfig::WINDOW_X11)
    target_compile_definitions(platform PRIVATE PLASMA_WINDOW_X11=1)
  endif()
  message(STATUS "Window display: SDL2 ${SDL2_VERSION}")

  if(PLASMA_BUILD_TESTS)
    add_executable(window_tests
      ${PLASMA_WINDOW_DIR}/tests/geometry_test.cpp
      ${PLASMA_WINDOW_DIR}/tests/key_map_test.cpp
      ${PLASMA_WINDOW_DIR}/tests/picture_test.cpp
    )
    target_link_libraries(window_tests PRIVATE window_parts platform GTest::gtest_main)
    gtest_discover_tests(window_tests)
  endif()
else()
  message(STATUS "Window display: not built (SDL2 not found, or PLASMA_WINDOW is off)")
endif()
