# quorin_family(NAME DEPS ...): one static library per source folder, named quorin_NAME,
# built from every .cpp in the folder (files ending in _wx.cpp are left to their own target).
# A folder without sources yet becomes an interface library, so its dependants still configure.
function(quorin_family name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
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

# quorin_test_folder(FAMILY LIBS ...): one GoogleTest program for every *_test.cpp in the folder,
# its cases registered with CTest and labelled with the family name.
function(quorin_test_folder family)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(NOT sources)
    return()
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_helper.cpp")
  set(target ${family}_tests)
  add_executable(${target} ${sources} ${helpers})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} quorin_test_common GTest::gtest GTest::gmock
                        GTest::gtest_main
                        OpenSSL::Crypto ZLIB::ZLIB Threads::Threads)
  target_compile_definitions(${target} PRIVATE QUORIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${target} PROPERTIES LABELS ${family} DISCOVERY_TIMEOUT 120)
endfunction()
