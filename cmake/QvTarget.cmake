# Per-target defaults: warnings everywhere, sanitizers and fuzzing coverage when asked for.
function(qv_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QV_SANITIZE)
    # Without the vptr check: the sanitizer runtime needs a pipe to look at a vtable, so where a
    # test (or a user's limit) leaves no descriptor free it reports every virtual call as made on
    # an object of the wrong type. ASan still catches calls on freed or wild objects.
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-sanitize=vptr
                                            -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined -fno-sanitize=vptr)
  endif()
  if(QV_TSAN)
    target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
  if(QV_BUILD_FUZZERS)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# qv_headers(TARGET HEADERS...): the headers of the current folder that belong to TARGET. Each
# library (and program) has an include root of its own, PROJECT_BINARY_DIR/include/TARGET, which
# holds links to its headers only, under their paths in the tree ("scan/walker.h"): a target
# reaches the headers of itself and of what it links, and an include against the layers (the core
# including a form, a form including the program) fails to build. A library's root is PUBLIC (a
# target linking it reaches its headers), a program's PRIVATE.
function(qv_headers target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(header ${ARGN})
    get_filename_component(source ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    get_filename_component(folder ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${source} ${root}/${path} SYMBOLIC)
    target_sources(${target} PRIVATE ${source})
  endforeach()
  get_target_property(type ${target} TYPE)
  get_target_property(dirs ${target} INCLUDE_DIRECTORIES)
  if(root IN_LIST dirs)
    return()
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
