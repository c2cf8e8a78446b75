# Helpers shared by every folder: our own warning set, libraries, tests, benchmarks and fuzz targets.

set(TARVEX_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Our own warning set, given to the project's targets only: third-party headers come in as system includes and are
# not judged. With TARVEX_WERROR (on in test.sh's configure, which CI runs) any warning fails the build.
set(TARVEX_WARNINGS -Wall -Wextra)
option(TARVEX_WERROR "Treat warnings in the project's own code as errors" OFF)
if(TARVEX_WERROR)
  list(APPEND TARVEX_WARNINGS -Werror)
endif()

# The test programs' own files are compiled without optimisation: the code under test is the libraries' (built
# as configured), and optimising the test files, most of the build's files, only cost build time. Heavy work
# inside a test file belongs in a library or a benchmark.
option(TARVEX_UNITY_TESTS "Compile each test program's files in batches (most of a test file's time is its headers)" OFF)
set(TARVEX_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one batch")
set(TARVEX_TEST_OPTIMIZE -O0 CACHE STRING "Optimisation of the test programs' own files")

option(TARVEX_UNITY_LIBS "Compile each library's files in batches, as the tests are" OFF)
# The batch size of the libraries apart from the tests': a library file's own code is small beside its headers, so
# larger batches pay there (two batches of eight window files took 62 s of CPU, the same sixteen in one 37 s), while
# a test batch's time is mostly its own code (the same doubling saved 3 %). File-local names must therefore be unique
# within a library (or the file listed in TARVEX_UNITY_SKIP): a clash shows as a redefinition in some batch.
set(TARVEX_UNITY_LIB_BATCH 16 CACHE STRING "Library files compiled together in one batch")
# Precompiled headers were measured on top of the batches and did not pay: GCC's precompiled standard, Qt and test
# framework headers come to 100-220 MB, and loading one cost about as much CPU (much of it system time) as a batch
# spends on those headers; a single-file benchmark or tool came out slower.

# tarvex_unity(TARGET OPTION BATCH): compiles TARGET's files in batches of BATCH files when OPTION is on. Most of a
# file's compile time goes to its headers (Qt's and the layers below), which a batch reads once. A file listed in
# TARVEX_UNITY_SKIP (paths from the checkout's root) is compiled on its own: its file-local names clash with a
# neighbour's.
function(tarvex_unity name option batch)
  if(NOT ${option})
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  get_target_property(sources ${name} SOURCES)
  get_target_property(dir ${name} SOURCE_DIR)
  foreach(src ${sources})
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${dir})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    if(rel IN_LIST TARVEX_UNITY_SKIP)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  # A batch includes the files it joins, so GCC would warn of each type in an anonymous namespace used by a member
  # as if it stood in a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# tarvex_library(NAME SOURCES... [DEPS libs...])
# A static library of one subsystem folder; include paths are relative to src/.
function(tarvex_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${TARVEX_WARNINGS})
  tarvex_unity(${name} TARVEX_UNITY_LIBS ${TARVEX_UNITY_LIB_BATCH})
  if(A_DEPS)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
  endif()
  if(A_PUBLIC_DEPS)
    target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS})
  endif()
endfunction()

# tarvex_test(NAME SOURCES... LIBS libs... [QT])
# One GoogleTest executable; every test suite becomes a CTest test named FOLDER.Suite.
# QT: a test of Qt code. Its main is tests/support/QtTestMain.cpp (it makes the QApplication), moc runs on the
# test's own files, and CTest runs it on the offscreen platform.
function(tarvex_test name)
  cmake_parse_arguments(A "QT" "FOLDER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${TARVEX_WARNINGS} ${TARVEX_TEST_OPTIMIZE})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  tarvex_unity(${name} TARVEX_UNITY_TESTS ${TARVEX_UNITY_BATCH})
  if(A_QT)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    target_link_libraries(${name} PRIVATE ${A_LIBS} Qt6::Widgets GTest::gtest)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  # Where the program finds its data and the built programs lives in one generated file per test program
  # (tests/support/TestPaths.h declares it), so the test files' own compile commands do not name the checkout's
  # location and a compiler cache serves them in every checkout.
  set(paths_src ${CMAKE_CURRENT_BINARY_DIR}/${name}_paths.cpp)
  file(GENERATE OUTPUT ${paths_src} CONTENT
       "const char* TarvexTestData() { return \"${CMAKE_CURRENT_SOURCE_DIR}/data\"; }
const char* TarvexBinDir() { return \"${CMAKE_RUNTIME_OUTPUT_DIRECTORY}\"; }
const char* TarvexPeerPath() { return \"${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/tvpeer\"; }
")
  target_sources(${name} PRIVATE ${paths_src})
  if(NOT A_FOLDER)
    get_filename_component(A_FOLDER ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  endif()
  # One CTest entry per test suite, FOLDER.Suite, written when the program is linked (TarvexTestSuites.cmake says
  # why not one per case). Until the program is built its entries are one that fails, naming it.
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(
    TARGET ${name} POST_BUILD BYPRODUCTS ${suites_file}
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D PREFIX=${A_FOLDER}. -D OUT=${suites_file}
            -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D ENV=TARVEX_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp
            -D ENVMOD=QT_QPA_PLATFORM=set:offscreen -P ${TARVEX_CMAKE_DIR}/TarvexTestSuites.cmake
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS [==[${suites_file}]==])\n  include([==[${suites_file}]==])\nelse()\n"
       "  add_test([==[${A_FOLDER}.${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# tarvex_benchmark(NAME SOURCES... LIBS libs...)
function(tarvex_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${TARVEX_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# tarvex_fuzzer(NAME SOURCE LIBS libs... [CORPUS dir])
# With TARVEX_FUZZ the target is a libFuzzer binary. Otherwise it is linked with a small driver that
# replays every file of its corpus folder, and CTest runs that replay, so a crash once found stays fixed.
function(tarvex_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(TARVEX_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    # The replay only runs the corpus, so the target is built like the tests (unoptimised) and shares one
    # compiled copy of the replay driver.
    target_compile_options(${name} PRIVATE ${TARVEX_TEST_OPTIMIZE})
    if(NOT TARGET tarvex_fuzz_replay)
      add_library(tarvex_fuzz_replay OBJECT ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
      target_compile_options(tarvex_fuzz_replay PRIVATE ${TARVEX_WARNINGS} ${TARVEX_TEST_OPTIMIZE})
    endif()
    target_link_libraries(${name} PRIVATE tarvex_fuzz_replay)
    if(NOT A_CORPUS)
      set(A_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    endif()
    add_test(NAME fuzz.${name}.replay COMMAND ${name} ${A_CORPUS})
  endif()
endfunction()
