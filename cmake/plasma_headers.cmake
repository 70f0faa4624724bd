# plasma_headers(<target> [<folder>...])
#
# Gives <target>, and every target that links it, the headers that stand
# directly in each folder (default: the folder of the calling CMakeLists.txt),
# by their paths from the top of the tree ("platform/pc/machine.h"). Each
# folder gets an include root of its own in the build tree that holds links
# to its headers only, so that a file sees the headers of its own folder and
# of the libraries it links, and no others: an include of a layer above, or
# of a library that is not named, does not compile.
function(plasma_headers target)
  set(folders ${ARGN})
  if(NOT folders)
    set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  foreach(folder IN LISTS folders)
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${folder})
    string(REPLACE "/" "." id ${path})
    set(root ${PROJECT_BINARY_DIR}/include/${id})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${path})
    file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
    foreach(header IN LISTS headers)
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${path}/${name} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
  endforeach()
endfunction()
