# Test code builds light: most of a test file's compile time goes into
# optimising and describing code that runs once, so tests take
# TEST_COMPILE_OPTIONS (after the build type's flags, so they win) while the
# libraries and programs they test keep the build type's. A test target is
# one that links GoogleTest, or a project library that does. Unoptimised:
# a test's own code is a small part of its run (the programs, the harness
# and the simulator do the work), and -O0 compiles a test batch a quarter
# quicker than -O1. A benchmark is not test code, even where it links the
# test kit to start the simulator: it and every project library it links keep
# the build type's flags, so that it measures what users run (an -O0 copy of
# an inline function in a linked library can stand in for the product's).
set(TEST_COMPILE_OPTIONS "-O0;-g1" CACHE STRING
    "Compile options for test code; empty keeps the build type's flags")

# Test programs link with lld where it is installed: each links gRPC and the
# client library whole, and lld does it in under half the time of the
# default linker. The provider programs keep the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TEST_LINKER_HAS_LLD)

function(_test_build_collect dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _test_build_collect(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The project targets a target links, directly or through other project
# targets.
function(_test_build_link_closure target out)
  set(closure)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    get_target_property(links ${t} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(l ${links})
      if(TARGET ${l} AND NOT l IN_LIST closure)
        get_target_property(imported ${l} IMPORTED)
        if(NOT imported)
          list(APPEND closure ${l})
          list(APPEND queue ${l})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

# Benchmarks (targets that link Google Benchmark) and what they link.
function(_test_build_benchmarks all out)
  set(kept)
  foreach(t ${all})
    get_target_property(links ${t} LINK_LIBRARIES)
    if(links MATCHES "(^|;)benchmark::")
      _test_build_link_closure(${t} closure)
      list(APPEND kept ${t} ${closure})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES kept)
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# Marks test targets, following links through project libraries until no
# new target is found; benchmarks and what they link are left out.
function(apply_test_compile_options)
  if(NOT TEST_COMPILE_OPTIONS)
    return()
  endif()
  _test_build_collect(${PROJECT_SOURCE_DIR} all)
  _test_build_benchmarks("${all}" benchmarks)
  set(tests)
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    foreach(t ${all})
      if(t IN_LIST tests)
        continue()
      endif()
      get_target_property(type ${t} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      get_target_property(links ${t} LINK_LIBRARIES)
      if(NOT links)
        continue()
      endif()
      foreach(l ${links})
        if(l MATCHES "^GTest::" OR l IN_LIST tests)
          list(APPEND tests ${t})
          set(changed TRUE)
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(benchmarks)
    list(REMOVE_ITEM tests ${benchmarks})
  endif()
  foreach(t ${tests})
    target_compile_options(${t} PRIVATE ${TEST_COMPILE_OPTIONS})
    get_target_property(type ${t} TYPE)
    if(TEST_LINKER_HAS_LLD AND type STREQUAL "EXECUTABLE")
      target_link_options(${t} PRIVATE -fuse-ld=lld)
    endif()
  endforeach()
endfunction()
