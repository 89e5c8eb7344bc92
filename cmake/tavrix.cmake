# The layers hold by the build: every target reaches the headers of the targets it links and
# no others. Each target's listed headers are linked, at their paths from the repository root,
# into an include folder of its own (build/include/<target>), which is the only include path it
# hands on; nothing sees the repository root. Qt's own include root does let <QtWidgets/...>
# through to a target that links only Qt Core, so the include check refuses the modules a
# library may not link, and it refuses a quoted include that resolves beside its own file
# (a data file naming "data_grid.h"), which the compiler would take before any include path.
option(TAVRIX_PCH "Precompile the Qt headers that most sources include" ON)
if(TAVRIX_PCH)
  # A precompiled header that does not fit a target is an error, not a silent slow build.
  add_compile_options(-Winvalid-pch)
endif()

# Precompiled headers by layer: each list holds only headers its layer may include.
set(TAVRIX_PCH_CORE <QString> <QStringList> <QByteArray> <QList> <QHash> <QVariant> <QObject>
    <QFile> <QDir> <QFileInfo> <QRegularExpression> <functional> <memory> <optional> <vector>)
set(TAVRIX_PCH_DATA ${TAVRIX_PCH_CORE} <QSqlDatabase> <QSqlQuery> <QSqlError> <QSqlRecord>)
set(TAVRIX_PCH_WINDOWS ${TAVRIX_PCH_DATA} <QWidget> <QApplication> <QLineEdit> <QHeaderView>
    <QTimer> <QPointer> <QNetworkAccessManager>)
set(TAVRIX_PCH_TESTS ${TAVRIX_PCH_WINDOWS} <QtTest>)

# tavrix_headers(TARGET SCOPE HEADERS...): the target's include folder, made of its headers.
function(tavrix_headers target scope)
  set(_root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${_root})
  file(MAKE_DIRECTORY ${_root})
  foreach(_h ${ARGN})
    get_filename_component(_abs ${_h} ABSOLUTE)
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_abs})
    get_filename_component(_dir ${_root}/${_rel} DIRECTORY)
    file(MAKE_DIRECTORY ${_dir})
    file(CREATE_LINK ${_abs} ${_root}/${_rel} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${_root})
endfunction()

# tavrix_check_includes(TARGET [QT modules...] SOURCES files...): before the target compiles,
# refuse includes that step past its layer (see the top of this file).
function(tavrix_check_includes target)
  cmake_parse_arguments(ARG "" "" "QT;SOURCES" ${ARGN})
  set(_files)
  foreach(_s ${ARG_SOURCES})
    get_filename_component(_abs ${_s} ABSOLUTE)
    list(APPEND _files ${_abs})
  endforeach()
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} "-DTARGET=${target}" "-DQT=${ARG_QT}" "-DFILES=${_files}"
            -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_files} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${_stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# tavrix_library(NAME SOURCES files... LIBS libs... [QT modules...] [PCH headers...]):
# one static library from its listed sources; QT names the only Qt modules its sources may
# include (all when not given). Without sources it is an interface library of its LIBS.
function(tavrix_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;QT;PCH" ${ARGN})
  list(FILTER ARG_SOURCES EXCLUDE REGEX "^$")
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  set(_headers ${ARG_SOURCES})
  list(FILTER _headers INCLUDE REGEX "\\.h$")
  tavrix_headers(${name} PUBLIC ${_headers})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  tavrix_check_includes(${name} QT ${ARG_QT} SOURCES ${ARG_SOURCES})
  if(TAVRIX_PCH AND ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  endif()
endfunction()

# tavrix_no_forms(TARGET): the target gets no generated window forms (ui_*.h): a window's form
# is its own, and a program or a test reaches the window through its methods and object names.
function(tavrix_no_forms target)
  set_target_properties(${target} PROPERTIES AUTOUIC OFF)
endfunction()

# tavrix_program(NAME SOURCES files... LIBS libs...): an executable of the top layer, which
# reaches its own headers and those of the libraries it links. Programs and tests sit above
# every layer, so their includes are not checked, but neither includes a window's form.
function(tavrix_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tavrix_no_forms(${name})
  set(_headers ${ARG_SOURCES})
  list(FILTER _headers INCLUDE REGEX "\\.h$")
  tavrix_headers(${name} PRIVATE ${_headers})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# A test program's sources include their own moc output, so its mocs_compilation.cpp is empty:
# loading the test header (some 300 MB) for it would cost seconds per program for nothing.
function(tavrix_skip_pch_for_moc target)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# tavrix_tests(LIBS...): one QtTest program per test_*.cpp of the folder, each a CTest test
# that runs against the run's throwaway database cluster. The programs of a folder share one
# precompiled header.
function(tavrix_tests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_filename_component(_area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  # A new test file is picked up as it is added: a forgotten list entry would silently skip it.
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  # QtTest defines each program's folder, so the shared header is made once per test folder.
  if(TAVRIX_PCH)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${_area}_test_pch.cpp "int main() { return 0; }\n")
    add_executable(${_area}_test_pch ${CMAKE_CURRENT_BINARY_DIR}/${_area}_test_pch.cpp)
    tavrix_no_forms(${_area}_test_pch)
    target_link_libraries(${_area}_test_pch PRIVATE test_support test_fixtures ${ARG_LIBS} Qt6::Test)
    target_precompile_headers(${_area}_test_pch PRIVATE ${TAVRIX_PCH_TESTS})
    tavrix_skip_pch_for_moc(${_area}_test_pch)
  endif()
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    set(_exe ${_area}_${_name})
    add_executable(${_exe} ${_t})
    tavrix_no_forms(${_exe})
    target_link_libraries(${_exe} PRIVATE test_support test_fixtures ${ARG_LIBS} Qt6::Test)
    if(TAVRIX_PCH)
      target_precompile_headers(${_exe} REUSE_FROM ${_area}_test_pch)
      tavrix_skip_pch_for_moc(${_exe})
    endif()
    add_test(NAME ${_area}.${_name} COMMAND ${_exe})
    set_tests_properties(${_area}.${_name} PROPERTIES
      FIXTURES_REQUIRED pg
      LABELS ${_area}
      TIMEOUT 900
      ENVIRONMENT "TAVRIX_TEST_PG_ENV=${TAVRIX_TEST_PG_DIR}/env;TAVRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;TAVRIX_TOOLS_DIR=${CMAKE_BINARY_DIR}/tools")
  endforeach()
endfunction()
