# Sources are found by name so that a new module needs no build edits:
#   *_test.cpp  -> the directory's test binary
#   *_bench.cpp -> one benchmark executable each, built by the `bench` target
#   anything else under src/ -> the library

function(tavio_collect_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER all EXCLUDE REGEX "_(test|bench)\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# tavio_add_tests(<binary> <dir> <libraries...>)
function(tavio_add_tests name dir)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
endfunction()

# tavio_add_benches(<dir> <libraries...>)
function(tavio_add_benches dir)
  file(GLOB_RECURSE benches CONFIGURE_DEPENDS ${dir}/*_bench.cpp)
  foreach(src ${benches})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(${stem} EXCLUDE_FROM_ALL ${src})
    target_link_libraries(${stem} PRIVATE ${ARGN})
    set_target_properties(${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    add_dependencies(bench ${stem})
  endforeach()
endfunction()
