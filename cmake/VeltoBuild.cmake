# Common build settings of the Velto tree.

# ccache, when present (-DVELTO_CCACHE=OFF builds without it). Precompiled headers need the sloppiness
# settings below.
find_program(VELTO_CCACHE ccache)
if(VELTO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${VELTO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
  set(VELTO_LAUNCHER_IS_CCACHE ON)
endif()

# The linker: lld where the compiler can use it (scripts/setup.sh installs it), which links the program and
# the test programs, with their debug information, in a fraction of the default linker's time.
# -DVELTO_LINKER=default keeps the compiler's own choice; another name (mold, gold) is passed as -fuse-ld=.
set(VELTO_LINKER lld CACHE STRING "The linker the compiler is told to use (-fuse-ld=), or default")
if(NOT VELTO_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${VELTO_LINKER}" VELTO_LINKER_WORKS_${VELTO_LINKER})
  if(VELTO_LINKER_WORKS_${VELTO_LINKER})
    add_link_options(-fuse-ld=${VELTO_LINKER})
  else()
    message(STATUS "The linker ${VELTO_LINKER} cannot be used: the compiler's own links")
  endif()
endif()

add_library(velto_options INTERFACE)
target_compile_options(velto_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# How much debug information a RelWithDebInfo build carries: full (-g, a developer's build, the default),
# lines (-g1: line tables only, enough for backtraces and the sanitizers' reports; what CI builds, whose
# compiles then take about a third less processor time and whose objects are a quarter of the size) or
# none (-g0). Test programs carry line tables unless none is asked for.
set(VELTO_DEBUG_INFO full CACHE STRING "Debug information of RelWithDebInfo builds: full, lines or none")
set_property(CACHE VELTO_DEBUG_INFO PROPERTY STRINGS full lines none)
if(VELTO_DEBUG_INFO STREQUAL "lines" OR VELTO_DEBUG_INFO STREQUAL "none")
  # Every target's compiles, the shared libraries and programs outside velto_options included.
  string(REPLACE "lines" "-g1" _level ${VELTO_DEBUG_INFO})
  string(REPLACE "none" "-g0" _level ${_level})
  foreach(_lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1${_level}\\2" CMAKE_${_lang}_FLAGS_RELWITHDEBINFO
           "${CMAKE_${_lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
elseif(NOT VELTO_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "VELTO_DEBUG_INFO is full, lines or none, not ${VELTO_DEBUG_INFO}")
endif()
target_include_directories(velto_options INTERFACE ${PROJECT_SOURCE_DIR})
if(VELTO_SANITIZE)
  target_compile_options(velto_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(velto_options INTERFACE -fsanitize=address,undefined)
endif()

option(VELTO_UNITY "Compile the libraries' sources in batches" ON)

# The standard headers most of the libraries' sources include (cmake/CommonHeaders.h) are compiled once
# into a precompiled header that every compile of a library (velto_library) starts from, rather than read
# again by each batch and each source compiled alone: about 1 to 1.5 s of processor time less for each
# of them. A precompiled header serves only compiles of the same kind (position-independent code, the
# language level, the debug information and the sanitizers of velto_options), which every library's
# compile is; the macros the libraries define on their own do not touch these headers. The header check
# (velto_check_headers) does not start from it, so a header that uses a standard header it does not
# include still fails there. -DVELTO_LIBRARY_PCH=OFF reads the headers in every compile again.
option(VELTO_LIBRARY_PCH "The libraries' compiles start from their common standard headers precompiled once" ON)
if(VELTO_LIBRARY_PCH)
  add_library(velto_library_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/CommonHeaders.cpp)
  target_link_libraries(velto_library_pch PRIVATE velto_options)
  target_precompile_headers(velto_library_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CommonHeaders.h)
endif()
option(VELTO_HEADER_CHECK "Compile every header of the libraries on its own (in the target velto_header_check)" ON)

# velto_checks: what the continuous integration builds once beside the default build
# (scripts/run-tests.sh builds it before the tests run): the test programs built with the sanitizers
# (the target velto_sanitized, which the tests need), the header check below (the target
# velto_header_check) and the benchmarks (bench/, the target velto_benchmarks). No test needs the last
# two: scripts/measure-build.sh times them apart from the build and the tests. None is part of the
# default build, which a change is rebuilt with.
add_custom_target(velto_sanitized)
add_custom_target(velto_header_check)
add_custom_target(velto_checks)
add_dependencies(velto_checks velto_sanitized velto_header_check)

# velto_check_headers(<target> HEADERS ...): one translation unit per header that includes only that
# header, compiled (in the target velto_header_check, not in the default build) as the object library
# <target>_headers with the include directories and definitions that <target>'s own sources get. A
# header that does not include or declare what it uses fails to build.
function(velto_check_headers target)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  if(NOT VELTO_HEADER_CHECK OR NOT ARG_HEADERS)
    return()
  endif()
  set(_units)
  foreach(_h IN LISTS ARG_HEADERS)
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_h})
    string(MAKE_C_IDENTIFIER ${_rel} _id)
    set(_unit ${CMAKE_BINARY_DIR}/header_check/${_id}.cpp)
    set(_text "#include \"${_rel}\"\n")
    set(_old "")
    if(EXISTS ${_unit})
      file(READ ${_unit} _old)
    endif()
    if(NOT _old STREQUAL _text)
      file(WRITE ${_unit} ${_text})
    endif()
    list(APPEND _units ${_unit})
  endforeach()
  add_library(${target}_headers OBJECT EXCLUDE_FROM_ALL ${_units})
  target_link_libraries(${target}_headers PRIVATE ${target})
  add_dependencies(velto_header_check ${target}_headers)
  # The front end alone decides whether a header stands on its own: the units are compiled for their
  # errors only (cmake/syntax-only.sh leaves empty objects behind), which spares the code generation and
  # the debug information. A unit whose preprocessed text and options were checked before (the digests
  # recorded in cmake/header-digests.txt, or this build's own) is not compiled again. The compiler cache
  # cannot keep such results; another launcher (one that measures the compiles) stays in the chain.
  set(_launcher bash ${PROJECT_SOURCE_DIR}/cmake/syntax-only.sh
      "${CMAKE_CXX_COMPILER_ID}-${CMAKE_CXX_COMPILER_VERSION}" ${PROJECT_SOURCE_DIR}/cmake/header-digests.txt
      ${CMAKE_BINARY_DIR}/header_check/passed.txt)
  if(CMAKE_CXX_COMPILER_LAUNCHER AND NOT VELTO_LAUNCHER_IS_CCACHE)
    list(APPEND _launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  set_target_properties(${target}_headers PROPERTIES CXX_COMPILER_LAUNCHER "${_launcher}")
  get_target_property(_type ${target} TYPE)
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target}_headers PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target}_headers PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  endif()
endfunction()

# velto_unity_batches(<target> <sources>...) compiles a library's sources in batches of sixteen (one
# translation unit a batch): most of a source's compile is the headers it includes, which a batch reads
# once (sixteen rather than eight: about 3 s of processor time less for every batch saved, a tenth of the
# libraries' compile). -DVELTO_UNITY_BATCH_SIZE=N chooses another size. A batch is one translation unit,
# so what a source keeps to itself (names in unnamed namespaces, static functions, macros,
# using-directives) meets the sources after it; the sources listed in
# cmake/UnityAlone.cmake still have such names in common with another source of their library and compile
# on their own. A source that a sanitized test program compiles again (velto_test_build_options) stays out
# of the batches too, since the batch's object would define it a second time in that program; the sources
# that the same sanitized programs compile again form batches of their own (every program that links such
# a batch either has all its sources instrumented or none), rather than compiling one by one: two fifths less of
# their processor time. The batches are made once the whole tree is read (velto_group_unity_batches, at
# the end of the top folder), when every sanitized program has named its sources.
include(${CMAKE_CURRENT_LIST_DIR}/UnityAlone.cmake)
if(NOT VELTO_UNITY_BATCH_SIZE)
  set(VELTO_UNITY_BATCH_SIZE 16)
endif()
function(velto_unity_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP VELTO_UNITY_SOURCES "${ARGN}")
  set_property(GLOBAL APPEND PROPERTY VELTO_UNITY_TARGETS ${target})
endfunction()
# Puts the sources of every target given to velto_unity_batches in their batches (the property UNITY_GROUP),
# in their order: batches of VELTO_UNITY_BATCH_SIZE, then one batch for each set of sanitized programs that
# compile the same sources again (the property VELTO_COPIED_INTO, set by velto_test_build_options). A
# source of cmake/UnityAlone.cmake, and one that would make a batch of its own, compiles alone.
function(velto_group_unity_batches)
  get_property(_targets GLOBAL PROPERTY VELTO_UNITY_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_srcs ${_target} VELTO_UNITY_SOURCES)
    set(_batch 0)
    set(_in_batch 0)
    set(_copy_keys)
    foreach(_src IN LISTS _srcs)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_src})
      if(_rel IN_LIST VELTO_UNITY_ALONE)
        continue()
      endif()
      get_source_file_property(_into ${_src} TARGET_DIRECTORY ${_target} VELTO_COPIED_INTO)
      if(_into)
        list(REMOVE_DUPLICATES _into)
        list(TRANSFORM _into REPLACE "^test_(.*)_sanitized$" "\\1")
        list(JOIN _into "_" _key)
        list(APPEND _copy_keys ${_key})
        list(APPEND _copies_${_key} ${_src})
        continue()
      endif()
      set_source_files_properties(${_src} TARGET_DIRECTORY ${_target} PROPERTIES UNITY_GROUP ${_batch})
      math(EXPR _in_batch "${_in_batch} + 1")
      if(_in_batch EQUAL VELTO_UNITY_BATCH_SIZE)
        math(EXPR _batch "${_batch} + 1")
        set(_in_batch 0)
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _copy_keys)
    foreach(_key IN LISTS _copy_keys)
      list(LENGTH _copies_${_key} _count)
      if(_count GREATER 1)
        set_source_files_properties(${_copies_${_key}} TARGET_DIRECTORY ${_target} PROPERTIES
                                    UNITY_GROUP sanitized_${_key})
      endif()
      unset(_copies_${_key})
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER CALL velto_group_unity_batches)

# velto_library(<name> [NO_COMMON_PCH] [DEPS ...] [PUBLIC_DEPS ...]) builds every .cpp of the calling folder
# (not its sub-folders that have their own CMakeLists) into the static library velto_<name>.
# NO_COMMON_PCH compiles it without the common precompiled header (VELTO_LIBRARY_PCH): the same code
# then comes from a different order of the compiler's declarations, which can change its choices of what
# to inline and of registers (the same results, but not the same instructions); the kernel and the
# numerics keep the instructions they are timed with.
function(velto_library name)
  cmake_parse_arguments(ARG "NO_COMMON_PCH" "" "DEPS;PRIVATE_DEPS;SUBDIRS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_sub IN LISTS ARG_SUBDIRS)
    file(GLOB _more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/*.h)
    list(APPEND _srcs ${_more})
  endforeach()
  set(_cpp ${_srcs})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(velto_${name} STATIC ${_srcs})
    target_link_libraries(velto_${name} PUBLIC velto_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    if(VELTO_UNITY)
      velto_unity_batches(velto_${name} ${_cpp})
    endif()
    if(VELTO_LIBRARY_PCH AND NOT ARG_NO_COMMON_PCH)
      target_precompile_headers(velto_${name} REUSE_FROM velto_library_pch)
    endif()
  else()
    add_library(velto_${name} INTERFACE)
    target_link_libraries(velto_${name} INTERFACE velto_options ${ARG_DEPS})
  endif()
  set(_headers ${_srcs})
  list(FILTER _headers INCLUDE REGEX "\\.h$")
  velto_check_headers(velto_${name} HEADERS ${_headers})
endfunction()

# velto_test_link(<target> <libraries>...) links a test program and, for a SANITIZE one, both its halves.
function(velto_test_link target)
  target_link_libraries(${target} PRIVATE ${ARGN})
  foreach(_half cases instrumented)
    if(TARGET ${target}_${_half})
      target_link_libraries(${target}_${_half} PRIVATE ${ARGN})
    endif()
  endforeach()
endfunction()

# GCC first collects its own garbage at 128 MB of heap, then at every doubling; a batch of test files
# grows to 0.5-1.2 GB on the way. Collecting from 512 MB on takes 4-8 % less processor time from such a
# batch (a sixth less from the instrumented finite-element batch) for 100-240 MB more memory a compile;
# the machine code is the same.
set(VELTO_TEST_GC_OPTION $<$<COMPILE_LANG_AND_ID:CXX,GNU>:--param=ggc-min-heapsize=524288>)

# velto_test_build_options(<target> [SANITIZE]) sets how a test program compiles. Test programs carry
# line tables only as debug information in RelWithDebInfo (enough for backtraces and the sanitizers'
# reports; the program and its libraries keep the full debug information), which spares a good part of
# the time of their compiles. Their own code (the test files, not the libraries they test) compiles at
# -Og in RelWithDebInfo: a third less compile time than -O2, and the checks' own arithmetic still runs at
# the speed of -O1. SANITIZE builds a program whose library sources, compiled again into it, carry
# AddressSanitizer and UndefinedBehaviorSanitizer at -Og: -O1 less the optimisations that can remove a
# checked access (at -O1 a read of freed memory right after its stores went unreported; -Og reports it),
# in a third less compile time than -O1 and a few per cent more run time; its test files compile as the
# other test programs' do (the object libraries <target>_instrumented and <target>_cases, which link the
# same libraries: call velto_test_link): instrumenting the test framework's code found nothing and cost
# five times the compile. The instrumented sources come first on the link line, so an inline function of a
# library header compiled both ways is taken instrumented. Such a program is built in the target
# velto_sanitized (part of velto_checks) rather than in the default build. Both halves compile in batches
# of sixteen (one translation unit a batch) as the test suites' do, so the library sources' local names
# must differ from each other's; a library source listed in cmake/UnityAlone.cmake compiles on its own
# here as well. Every compile of a test program takes VELTO_TEST_GC_OPTION.
function(velto_test_build_options target)
  cmake_parse_arguments(ARG "SANITIZE" "" "" ${ARGN})
  if(VELTO_DEBUG_INFO STREQUAL "full")
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  endif()
  target_compile_options(${target} PRIVATE ${VELTO_TEST_GC_OPTION})
  if(NOT ARG_SANITIZE)
    # Position-independent code as a library's (not a program's -fPIE): the precompiled headers below are
    # taken only by compiles of the same kind, and the test programs that link Qt compile so already.
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og> -fPIC)
    return()
  endif()
  get_target_property(_srcs ${target} SOURCES)
  set(_cases)
  set(_instrumented)
  foreach(_src IN LISTS _srcs)
    if(IS_ABSOLUTE ${_src} AND _src MATCHES "^${PROJECT_SOURCE_DIR}/" AND NOT _src MATCHES "^${PROJECT_SOURCE_DIR}/tests/")
      list(APPEND _instrumented ${_src})
    else()
      list(APPEND _cases ${_src})
    endif()
  endforeach()
  # The program itself is only linked: its instrumented half first, then its test files.
  add_library(${target}_instrumented OBJECT ${_instrumented})
  add_library(${target}_cases OBJECT ${_cases})
  set_property(TARGET ${target} PROPERTY SOURCES $<TARGET_OBJECTS:${target}_instrumented> $<TARGET_OBJECTS:${target}_cases>)
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON LINKER_LANGUAGE CXX)
  foreach(_t ${target}_instrumented ${target}_cases)
    set_target_properties(${_t} PROPERTIES EXCLUDE_FROM_ALL ON UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    target_compile_options(${_t} PRIVATE -Wno-subobject-linkage ${VELTO_TEST_GC_OPTION})
    if(VELTO_DEBUG_INFO STREQUAL "full")
      target_compile_options(${_t} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
    endif()
  endforeach()
  target_compile_options(${target}_cases PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og> -fPIC)
  velto_test_headers(${target}_cases)
  add_dependencies(velto_sanitized ${target})
  target_compile_options(${target}_instrumented PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>
                         -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  # A library source compiled again into this program stays out of its library's batches of the other
  # sources (velto_group_unity_batches): linked from such a batch, the batch's object would define it a
  # second time.
  foreach(_src IN LISTS _instrumented)
    get_filename_component(_dir ${_src} DIRECTORY)
    while(NOT EXISTS ${_dir}/CMakeLists.txt)
      get_filename_component(_dir ${_dir} DIRECTORY)
    endwhile()
    set_property(SOURCE ${_src} DIRECTORY ${_dir} APPEND PROPERTY VELTO_COPIED_INTO ${target})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_src})
    if(_rel IN_LIST VELTO_UNITY_ALONE)
      set_source_files_properties(${_src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# velto_test_cases_shared(<sanitized program> <test program>): the sanitized program's test files (the
# object library <sanitized program>_cases, velto_test_build_options) are files of a test suite as well,
# which links their objects rather than compiling them again in its own batches: both compile test files
# alike (-Og, from the common headers), and each of the two programs runs the same cases.
function(velto_test_cases_shared target suite)
  get_target_property(_cases ${target}_cases SOURCES)
  get_target_property(_srcs ${suite} SOURCES)
  foreach(_case IN LISTS _cases)
    get_filename_component(_abs ${_case} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT _abs IN_LIST _srcs)
      message(FATAL_ERROR "velto_test_cases_shared: ${_case} of ${target} is not a source of ${suite}")
    endif()
    list(REMOVE_ITEM _srcs ${_abs})
  endforeach()
  set_property(TARGET ${suite} PROPERTY SOURCES ${_srcs} $<TARGET_OBJECTS:${target}_cases>)
endfunction()

# The headers most test files include (the standard library's, the test framework's and, for the test
# programs that link Qt, Qt's: tests/support/CommonHeaders.h, CommonWindowHeaders.h) are compiled once into
# a precompiled header that every batch of test files starts from, rather than read again by each batch
# (a third of a window test batch's compile). Two small object libraries make them (velto_test_pch
# and velto_test_window_pch, tests/CMakeLists.txt) with the options the test programs compile with; a
# precompiled header serves only compiles with the same options and macros, which is why every test
# program compiles as position-independent code (velto_test_build_options) and every one that links Qt
# links its widgets and test modules (velto_test_suite), whose macros the Qt headers read.
# -DVELTO_TEST_PCH=OFF reads the headers in every batch again.
option(VELTO_TEST_PCH "Test programs start from their common headers precompiled once" ON)
function(velto_test_header_owner target header)
  add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/tests/support/CommonHeaders.cpp)
  target_link_libraries(${target} PRIVATE velto_options GTest::gtest ${ARGN})
  velto_test_build_options(${target})
  if(VELTO_TEST_PCH)
    target_precompile_headers(${target} PRIVATE ${header})
  endif()
endfunction()
# velto_test_headers(<target> [WINDOWS]): <target>'s compiles start from the common headers (WINDOWS: with
# Qt's).
function(velto_test_headers target)
  cmake_parse_arguments(ARG "WINDOWS" "" "" ${ARGN})
  if(NOT VELTO_TEST_PCH)
    return()
  endif()
  if(ARG_WINDOWS)
    target_precompile_headers(${target} REUSE_FROM velto_test_window_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM velto_test_pch)
  endif()
endfunction()

# velto_test_suite(<name> LIBS ... [SEPARATE] [GROUPS <entry> <filter> ...]) builds tests/<name>/*.cpp into
# one GoogleTest program.
# The test files compile in batches of sixteen (one translation unit a batch): much of a test file's
# compile is the headers' code and the templates of the standard library and the test framework it
# instantiates, which a batch compiles once (sixteen rather than eight: a fifth less processor time). Names local to a
# test file must therefore differ from those of the other files of its folder: a helper function named as
# another file's but with other parameters becomes an overload of it, which a call may take without a
# word (a one-argument form of another file's helper once served a call meant for a defaulted argument).
# SEPARATE compiles each
# file alone (suites whose tests still depend on the order the files link in). GROUPS runs the cases a
# GoogleTest filter chooses (its patterns, then after a '-' those left out of them) as a CTest entry
# <name>_<entry> of its own, which runs beside the others; the entry <name> runs the cases no group took.
function(velto_test_suite name)
  cmake_parse_arguments(ARG "SEPARATE" "" "LIBS;GROUPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(test_${name} ${_srcs})
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} velto_testsupport GTest::gtest GTest::gmock)
  velto_test_build_options(test_${name})
  if(ARG_LIBS MATCHES "Qt5::")
    target_link_libraries(test_${name} PRIVATE Qt5::Widgets Qt5::Test)
    velto_test_headers(test_${name} WINDOWS)
  else()
    velto_test_headers(test_${name})
  endif()
  if(NOT ARG_SEPARATE)
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # A batch includes the test files, so a fixture in an unnamed namespace would read as one of a header.
    target_compile_options(test_${name} PRIVATE -Wno-subobject-linkage)
  endif()
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # One CTest entry per suite (or per group of its cases): a suite starts once and runs all its cases,
  # which keeps the test command fast; GoogleTest's own report names every case.
  set(_entries ${name})
  set(_taken)
  while(ARG_GROUPS)
    list(POP_FRONT ARG_GROUPS _entry _filter)
    add_test(NAME ${name}_${_entry} COMMAND test_${name} --gtest_brief=1 --gtest_filter=${_filter})
    list(APPEND _entries ${name}_${_entry})
    string(REGEX REPLACE "-.*" "" _positive "${_filter}")
    list(APPEND _taken ${_positive})
  endwhile()
  if(_taken)
    list(JOIN _taken ":" _taken)
    add_test(NAME ${name} COMMAND test_${name} --gtest_brief=1 --gtest_filter=-${_taken})
  else()
    add_test(NAME ${name} COMMAND test_${name} --gtest_brief=1)
  endif()
  set_tests_properties(${_entries} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELTO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    LABELS ${name} TIMEOUT 1200)
endfunction()
