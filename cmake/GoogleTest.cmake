# GoogleTest: the machine's prebuilt library for native builds; for a cross
# build, the sources that Debian's googletest package installs.
if(CMAKE_CROSSCOMPILING)
  set(GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(discgraft_gtest INTERFACE)
  target_link_libraries(discgraft_gtest INTERFACE gtest_main)
else()
  find_package(GTest REQUIRED)
  add_library(discgraft_gtest INTERFACE)
  target_link_libraries(discgraft_gtest INTERFACE GTest::gtest_main)
endif()
