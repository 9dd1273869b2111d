# livetv_library(NAME DIR <dir> [FLAT] [EXCLUDE files...] LINKS deps...)
# One static library per source folder, made from every .cpp/.h found in it (recursively unless
# FLAT). A folder with no sources yet becomes an interface library that only forwards its links,
# so dependants can name it before its first class exists.
function(livetv_library name)
  cmake_parse_arguments(ARG "FLAT" "DIR" "EXCLUDE;LINKS" ${ARGN})
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}")
  if(ARG_FLAT)
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${dir}/${excluded}")
  endforeach()
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${dir}")
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${dir}")
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# livetv_test_suite(NAME DIR <dir> LINKS deps... [LABELS labels...] [OWN_DISPLAY])
# One test executable per test folder; every TEST in it becomes its own CTest case. OWN_DISPLAY:
# each case runs on a virtual X display of its own (scripts/with-xvfb), for tests that read the
# screen back and must not find another test's window over their own.
function(livetv_test_suite name)
  cmake_parse_arguments(ARG "OWN_DISPLAY" "DIR" "LINKS;LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.h")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE test_support ${ARG_LINKS})
  if(ARG_OWN_DISPLAY)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/with-xvfb")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS "${ARG_LABELS}")
endfunction()
