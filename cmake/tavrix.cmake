# tavrix_library(NAME DIR LIBS...): one static library from every source and form of a folder.
function(tavrix_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# tavrix_tests(LIBS...): one QtTest program per test_*.cpp of the folder, each a CTest test
# that runs against the run's throwaway database cluster.
function(tavrix_tests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_filename_component(_area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    set(_exe ${_area}_${_name})
    add_executable(${_exe} ${_t})
    target_link_libraries(${_exe} PRIVATE test_support ${ARG_LIBS} Qt6::Test)
    add_test(NAME ${_area}.${_name} COMMAND ${_exe})
    set_tests_properties(${_area}.${_name} PROPERTIES
      FIXTURES_REQUIRED pg
      LABELS ${_area}
      TIMEOUT 900
      ENVIRONMENT "TAVRIX_TEST_PG_ENV=${TAVRIX_TEST_PG_DIR}/env;TAVRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;TAVRIX_TOOLS_DIR=${CMAKE_BINARY_DIR}/tools")
  endforeach()
endfunction()
