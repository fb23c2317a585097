# quorin_family(NAME [RECURSE] DEPS ...): one static library per source folder, named quorin_NAME,
# built from every .cpp in the folder (with RECURSE also from its sub-folders; files ending in
# _wx.cpp are left to their own target). A folder without sources yet becomes an interface
# library, so its dependants still configure.
function(quorin_family name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  list(FILTER sources EXCLUDE REGEX "_wx\\.cpp$")
  if(sources)
    add_library(quorin_${name} STATIC ${sources})
    target_include_directories(quorin_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(quorin_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(quorin_${name} INTERFACE)
    target_include_directories(quorin_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(quorin_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Seconds a test case may run before CTest stops it and counts it failed, so that a test that
# deadlocks fails CI in bounded time instead of hanging it.
set(QUORIN_TEST_TIMEOUT 60)

# The CTest fixture every test requires: its setup records the files of the source tree and of
# the build's test folders, its cleanup fails on any a test left there (tests/ci/).
set(QUORIN_TEST_FIXTURE quorin_no_stray_files)

# quorin_test_folder(NAME [LABEL label] [TIMEOUT seconds] LIBS ... [ENVIRONMENT_MODIFICATION ...]):
# one GoogleTest program, NAME_tests, for every *_test.cpp in the folder, its cases registered with
# CTest, labelled LABEL (default NAME) and each given TIMEOUT seconds (default QUORIN_TEST_TIMEOUT;
# raise it for a folder of long cases). ENVIRONMENT_MODIFICATION entries (CTest's form, such as
# "DISPLAY=unset:") change the environment the cases run in.
function(quorin_test_folder name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "LIBS;ENVIRONMENT_MODIFICATION" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${QUORIN_TEST_TIMEOUT})
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_helper.cpp")
  set(target ${name}_tests)
  add_executable(${target} ${sources} ${helpers})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} quorin_test_common GTest::gtest GTest::gmock
                        GTest::gtest_main
                        OpenSSL::Crypto ZLIB::ZLIB Threads::Threads)
  target_compile_definitions(${target} PRIVATE QUORIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${target} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
                                            FIXTURES_REQUIRED ${QUORIN_TEST_FIXTURE}
                       DISCOVERY_TIMEOUT 120)
  if(ARG_ENVIRONMENT_MODIFICATION)
    # Set once the cases are known: CTest reads this file after the discovered list, whose
    # names stand in ${target}_TESTS. (A list value does not survive being handed through the
    # discovery's command line.)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
    file(WRITE "${script}"
         "if(${target}_TESTS)\n"
         "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION\n"
         "                       [==[${ARG_ENVIRONMENT_MODIFICATION}]==])\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()

# Seconds a window test case may run: each starts the toolkit under the virtual display first.
set(QUORIN_GUI_TEST_TIMEOUT 120)

# quorin_gui_test_folder(NAME LIBS ...): like quorin_test_folder for the window tests of a folder:
# one program, NAME_tests, whose main (tests/common/gui_test_main.cpp) starts the toolkit only to
# run tests, so CTest lists them without a display. Its cases carry the label "gui", run one at
# a time on the display (`make test` starts a virtual one), and see the X11 backend without the
# accessibility bridge.
function(quorin_gui_test_folder name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(NOT sources)
    return()
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_helper.cpp")
  set(target ${name}_tests)
  add_executable(${target} ${sources} ${helpers})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} quorin_test_gui quorin_test_common
                        GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${target} PRIVATE QUORIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${target}
                       PROPERTIES LABELS gui TIMEOUT ${QUORIN_GUI_TEST_TIMEOUT}
                                  RESOURCE_LOCK display
                                  FIXTURES_REQUIRED ${QUORIN_TEST_FIXTURE}
                                  ENVIRONMENT "GDK_BACKEND=x11;NO_AT_BRIDGE=1"
                       DISCOVERY_TIMEOUT 120)
endfunction()
