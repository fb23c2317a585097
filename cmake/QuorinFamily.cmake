# Source files are compiled this many to a unit: the headers they share (the toolkit's, the test
# framework's) and their templates are then compiled once per unit rather than once per file,
# which about halves the compile time. 0 puts a whole folder into one unit.
set(QUORIN_UNITY_BATCH 8 CACHE STRING "Source files compiled together in one unit")

# quorin_unity(TARGET): TARGET compiles its sources in units of QUORIN_UNITY_BATCH files. Only for
# targets whose file-private names (in anonymous namespaces, static) are unique across the target:
# in one unit a private helper of one file could otherwise be called from another.
function(quorin_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                        UNITY_BUILD_BATCH_SIZE ${QUORIN_UNITY_BATCH})
endfunction()

# quorin_family(NAME [RECURSE] [UNITY] DEPS ...): one static library per source folder, named
# quorin_NAME, built from every .cpp in the folder (with RECURSE also from its sub-folders; files
# ending in _wx.cpp are left to their own target), with UNITY in unity units (quorin_unity). A
# folder without sources yet becomes an interface library, so its dependants still configure.
function(quorin_family name)
  cmake_parse_arguments(ARG "RECURSE;UNITY" "" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  list(FILTER sources EXCLUDE REGEX "_wx\\.cpp$")
  if(sources)
    add_library(quorin_${name} STATIC ${sources})
    if(ARG_UNITY)
      quorin_unity(quorin_${name})
    endif()
    target_include_directories(quorin_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(quorin_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(quorin_${name} INTERFACE)
    target_include_directories(quorin_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(quorin_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# quorin_tests_wanted(LABEL OUT): OUT is true when this build builds the tests labelled LABEL
# (QUORIN_TEST_LABELS is empty or matches LABEL).
function(quorin_tests_wanted label out)
  if(QUORIN_TEST_LABELS STREQUAL "" OR label MATCHES "${QUORIN_TEST_LABELS}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Test code (not the program's code it tests, which keeps the build's own optimisation) compiles
# at -Og: half the compile time of -O2, and a third less than -O1, for code whose speed hardly
# counts: the tests' time goes to the program's code, to the system and to their waits.
set(QUORIN_TEST_COMPILE_OPTIONS -Og)

# quorin_test_helpers(NAME SOURCES ... LIBS ...): test helpers that several test programs use,
# compiled once into the static library quorin_test_NAME (their folder is its public include
# folder), built only for the programs that link it. The folder the helpers live in leaves them
# out of its own test program, which links the library instead.
function(quorin_test_helpers name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  add_library(quorin_test_${name} STATIC EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_include_directories(quorin_test_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                             ${PROJECT_SOURCE_DIR})
  target_link_libraries(quorin_test_${name} PUBLIC ${ARG_LIBS} GTest::gtest)
  target_compile_options(quorin_test_${name} PRIVATE ${QUORIN_TEST_COMPILE_OPTIONS})
  set_property(GLOBAL APPEND PROPERTY QUORIN_SHARED_TEST_HELPERS ${ARG_SOURCES})
endfunction()


# quorin_test_program(TARGET SOURCES...): the test program TARGET of the current folder, made of
# SOURCES and the folder's *_helper.cpp files that no helper library compiles, in unity units.
function(quorin_test_program target)
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_helper.cpp")
  get_property(shared GLOBAL PROPERTY QUORIN_SHARED_TEST_HELPERS)
  if(shared AND helpers)
    list(REMOVE_ITEM helpers ${shared})
  endif()
  add_executable(${target} ${ARGN} ${helpers})
  quorin_unity(${target})
  target_compile_options(${target} PRIVATE ${QUORIN_TEST_COMPILE_OPTIONS})
  target_compile_definitions(${target} PRIVATE QUORIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# Seconds a test case may run before CTest stops it and counts it failed, so that a test that
# deadlocks fails CI in bounded time instead of hanging it.
set(QUORIN_TEST_TIMEOUT 60)

# The CTest fixture every test requires: its setup records the files of the source tree, of the
# build's test folders and of the tests' temporary folder, its cleanup fails on any a test left
# there (tests/ci/).
set(QUORIN_TEST_FIXTURE quorin_no_stray_files)

# The tests' temporary folder, one per build folder: every test runs with TMPDIR pointing here, so
# that whatever a run leaves in a temporary folder is its own and the stray-file check finds it,
# whatever else (other builds, other runs) the machine's temporary folder holds meanwhile. It lies
# in the machine's temporary folder, which any account can reach (tests that drop to an
# unprivileged user make their scratch folders there too); the check's first step makes it
# writable by all with the sticky bit, as that folder is.
if(IS_ABSOLUTE "$ENV{TMPDIR}")
  set(QUORIN_TEST_TEMP_BASE "$ENV{TMPDIR}")
else()
  set(QUORIN_TEST_TEMP_BASE "/tmp")
endif()
string(SHA1 QUORIN_BUILD_ID "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${QUORIN_BUILD_ID}" 0 12 QUORIN_BUILD_ID)
set(QUORIN_TEST_TEMP_DIR "${QUORIN_TEST_TEMP_BASE}/quorin-tests-${QUORIN_BUILD_ID}")
# The change of environment every test runs with (CTest's ENVIRONMENT_MODIFICATION form).
set(QUORIN_TEST_ENVIRONMENT "TMPDIR=set:${QUORIN_TEST_TEMP_DIR}")

# quorin_discovered_test_environment(TARGET [ENTRIES ...]): the cases discovered in TARGET run with
# QUORIN_TEST_ENVIRONMENT and ENTRIES (CTest's ENVIRONMENT_MODIFICATION form, such as
# "DISPLAY=unset:"). Set once the cases are known: CTest reads this file after the discovered list,
# whose names stand in ${TARGET}_TESTS. (A list value does not survive being handed through the
# discovery's command line.)
function(quorin_discovered_test_environment target)
  set(entries ${QUORIN_TEST_ENVIRONMENT} ${ARGN})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  file(WRITE "${script}"
       "if(${target}_TESTS)\n"
       "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION\n"
       "                       [==[${entries}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# quorin_serial_test_cases(TARGET CASE ...): the named cases discovered in TARGET (Suite.Name) run
# alone, with no other case beside them. For the cases that time how long the window goes
# unanswered: beside other cases the machine's load, which the window does not make, shows as
# gaps in its event loop (a sanitizer build on many processors runs a dozen heavy cases at once).
# A name that is no longer a case of TARGET stops the test run, so that a renamed case cannot
# slip back among the others unnoticed.
function(quorin_serial_test_cases target)
  if(NOT TARGET ${target})
    return()
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_serial.cmake")
  file(WRITE "${script}"
       "if(${target}_TESTS)\n"
       "  foreach(name IN ITEMS ${ARGN})\n"
       "    list(FIND ${target}_TESTS \${name} found)\n"
       "    if(found EQUAL -1)\n"
       "      message(FATAL_ERROR \"${target}: no case \${name} to run alone\")\n"
       "    endif()\n"
       "    set_tests_properties(\${name} PROPERTIES RUN_SERIAL TRUE)\n"
       "  endforeach()\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# quorin_test_folder(NAME [LABEL label] [TIMEOUT seconds] LIBS ... [ENVIRONMENT_MODIFICATION ...]
# [PROPERTIES ...]): one GoogleTest program, NAME_tests, for every *_test.cpp in the folder, its
# cases registered with CTest, labelled LABEL (default NAME) and each given TIMEOUT seconds
# (default QUORIN_TEST_TIMEOUT; raise it for a folder of long cases). ENVIRONMENT_MODIFICATION
# entries (CTest's form, such as "DISPLAY=unset:") change the environment the cases run in, beside
# QUORIN_TEST_ENVIRONMENT. PROPERTIES are further CTest properties of every case (name value ...).
# Nothing is made when the build does not want the label.
function(quorin_test_folder name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "LIBS;ENVIRONMENT_MODIFICATION;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${name})
  endif()
  quorin_tests_wanted(${ARG_LABEL} wanted)
  if(NOT sources OR NOT wanted)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${QUORIN_TEST_TIMEOUT})
  endif()
  set(target ${name}_tests)
  quorin_test_program(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} quorin_test_common GTest::gtest GTest::gmock
                        GTest::gtest_main
                        OpenSSL::Crypto ZLIB::ZLIB Threads::Threads)
  gtest_discover_tests(${target} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
                                            FIXTURES_REQUIRED ${QUORIN_TEST_FIXTURE}
                                            ${ARG_PROPERTIES}
                       DISCOVERY_TIMEOUT 120)
  quorin_discovered_test_environment(${target} ${ARG_ENVIRONMENT_MODIFICATION})
endfunction()

# Seconds a window test case may run: each starts the toolkit under the virtual display first.
set(QUORIN_GUI_TEST_TIMEOUT 120)

# Each window test case runs on a virtual display of its own (xvfb-run finds a free one), so that
# the cases run side by side: focus, keyboard, clipboard and screen belong to one case. Without
# xvfb-run they share the display CTest was started on, one at a time.
find_program(QUORIN_XVFB_RUN xvfb-run)
if(QUORIN_XVFB_RUN)
  set(QUORIN_GUI_TEST_LAUNCHER "${QUORIN_XVFB_RUN};-a;-s;-screen 0 1280x1024x24")
  set(QUORIN_GUI_TEST_SHARING "")
else()
  set(QUORIN_GUI_TEST_LAUNCHER "")
  set(QUORIN_GUI_TEST_SHARING RESOURCE_LOCK display)
endif()

# quorin_gui_test_folder(NAME LIBS ...): like quorin_test_folder for the window tests of a folder:
# one program, NAME_tests, whose main (tests/common/gui_test_main.cpp) starts the toolkit only to
# run tests, so CTest lists them without a display. Its cases carry the label "gui", run each on
# a display of its own (above), and see the X11 backend without the accessibility bridge. Their
# cost puts them first in a CTest run, as they take longest.
function(quorin_gui_test_folder name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  quorin_tests_wanted(gui wanted)
  if(NOT sources OR NOT wanted)
    return()
  endif()
  set(target ${name}_tests)
  quorin_test_program(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} quorin_test_gui quorin_test_common
                        GTest::gtest GTest::gmock Threads::Threads)
  # The test discovery runs each case through this launcher: CMake's name for it is the emulator.
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${QUORIN_GUI_TEST_LAUNCHER}")
  gtest_discover_tests(${target}
                       PROPERTIES LABELS gui TIMEOUT ${QUORIN_GUI_TEST_TIMEOUT}
                                  ${QUORIN_GUI_TEST_SHARING} COST 100
                                  FIXTURES_REQUIRED ${QUORIN_TEST_FIXTURE}
                       DISCOVERY_TIMEOUT 120)
  quorin_discovered_test_environment(${target} GDK_BACKEND=set:x11 NO_AT_BRIDGE=set:1)
endfunction()
