# Run after a test program is linked (cmake -P): lists its GoogleTest cases and writes one CTest entry per test suite
# (PREFIX + suite name) that runs the program with a filter on that suite.
#
# One process serves a whole suite: a test program's start (the loader, Qt's platform and fonts, the user sandbox)
# costs a tenth to a quarter of a second, more than most cases take, and an entry per case started thousands of
# them. A failing entry's output names every failed case, and `ctest -R` still picks suites by name.
#
# Input: EXE (the program), PREFIX, OUT (the file to write), WORKDIR, ENV and ENVMOD (ENVIRONMENT and
# ENVIRONMENT_MODIFICATION of every entry, lists joined by "|").
execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${EXE} failed (${result}):\n${listing}\n${errors}")
endif()

# The listing gives each suite as "Suite." at the start of a line (a typed suite with "  # TypeParam = ..." after
# it) and its cases indented below it. A suite whose every case is disabled gets no entry.
# Brackets (in a parameter's description) would keep CMake from splitting the lines; no name holds one.
string(REPLACE "[" "<" listing "${listing}")
string(REPLACE "]" ">" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(suite AND line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES
                                                                                          "^DISABLED_")
    list(APPEND suites "${suite}")
    set(suite "")
  endif()
endforeach()

string(REPLACE "|" ";" env "${ENV}")
string(REPLACE "|" ";" envmod "${ENVMOD}")
set(text "# Written by TarvexTestSuites.cmake from the listing of ${EXE}.\n")
foreach(suite IN LISTS suites)
  set(test "${PREFIX}${suite}")
  string(APPEND text "add_test([==[${test}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
  string(APPEND text "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
                     " ENVIRONMENT [==[${env}]==] ENVIRONMENT_MODIFICATION [==[${envmod}]==])\n")
endforeach()
file(WRITE "${OUT}" "${text}")
