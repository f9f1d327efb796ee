# The tests of the Windows build, run under Wine. Included once every test
# program is declared: it gives all of them the Wine environment below and
# the Wine session they run in, then adds the helper that holds a file open
# and the end-to-end runs of tests/e2e_test.py, tests/faults_test.py and
# tests/plan_test.py against discgraft.exe.
# tests/wine.md tells how the program sees the Linux tree under Wine.

# One prefix per build tree, made once by the wine fixture (tools/wine-session.sh
# tells more): Wine's first start is paid there, every test reuses the prefix
# and its running server. No display and no installer of Wine's optional
# parts (Mono, Gecko) is ever asked for. The locale is fixed so that the
# program's code page is the same on every machine (1252).
set(DISCGRAFT_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(DISCGRAFT_WINE_ENVIRONMENT
  WINEPREFIX=${DISCGRAFT_WINEPREFIX}
  WINEARCH=win32
  WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml=
  DISPLAY=
  LC_ALL=C.UTF-8)

# Holds a file open with share mode 0 from its own Wine process, so that a
# test can show that discgraft.exe's exclusive open is refused.
# With --share-read it holds it as a viewer does, for reading with read sharing.
add_executable(hold_file tests/hold_file.cpp)
target_link_libraries(hold_file PRIVATE shell32)
# The platform tests hold the command line splitter against CommandLineToArgvW.
target_link_libraries(platform_tests PRIVATE shell32)

get_property(unit_tests DIRECTORY PROPERTY TESTS)
foreach(test ${unit_tests})
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "${DISCGRAFT_WINE_ENVIRONMENT}"
    FIXTURES_REQUIRED wine
    TIMEOUT 900)
endforeach()

set(session ${CMAKE_SOURCE_DIR}/tools/wine-session.sh)
add_test(NAME wine_start COMMAND /bin/sh ${session} start)
add_test(NAME wine_stop COMMAND /bin/sh ${session} stop)
set_tests_properties(wine_start wine_stop PROPERTIES
  ENVIRONMENT "${DISCGRAFT_WINE_ENVIRONMENT}"
  TIMEOUT 600)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# The end-to-end and fault tests start the exe themselves, through
# DISCGRAFT_RUNNER.
foreach(suite e2e faults forms patch plan sizes version winpaths hints names lba_list readme grow outputs)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${suite}_test.py)
    add_test(NAME ${suite}_win32 COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/${suite}_test.py)
    set_tests_properties(${suite}_win32 PROPERTIES
      LABELS e2e
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      ENVIRONMENT "${DISCGRAFT_WINE_ENVIRONMENT};DISCGRAFT_EXE=$<TARGET_FILE:discgraft>;DISCGRAFT_RUNNER=wine;DISCGRAFT_HOLDER=$<TARGET_FILE:hold_file>"
      FIXTURES_REQUIRED wine
      TIMEOUT 1800)
  endif()
endforeach()
