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

# tavio_add_fuzz_targets(<dir> <libraries...>): each <dir>/*_fuzz.cpp is a
# libFuzzer program with TAVIO_FUZZ; otherwise a test that replays its seed
# corpus <dir>/corpus/<name without _fuzz>. The check macro and the replay
# driver are shared by every fuzz folder; the test support beside it
# (<dir>/../testing) is at hand.
function(tavio_add_fuzz_targets dir)
  set(support ${PROJECT_SOURCE_DIR}/tavio-client/fuzz)
  file(GLOB targets CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
  foreach(src ${targets})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" corpus ${stem})
    if(TAVIO_FUZZ)
      add_executable(${stem} ${src})
      target_link_options(${stem} PRIVATE -fsanitize=fuzzer)
      set_target_properties(${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    else()
      add_executable(${stem}_replay ${src} ${support}/replay_main.cpp)
      add_test(NAME ${stem}_corpus COMMAND ${stem}_replay ${dir}/corpus/${corpus})
      set(stem ${stem}_replay)
    endif()
    target_include_directories(${stem} PRIVATE ${support} ${dir} ${dir}/../testing)
    target_link_libraries(${stem} PRIVATE ${ARGN})
  endforeach()
endfunction()
