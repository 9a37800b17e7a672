# kr_library(<name> [SHARED|STATIC] SOURCES ... [LIBS ...])
#   A library whose headers are included by their path from the project root.
function(kr_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# kr_test(<name> SOURCES ... [LIBS ...] [ENV VAR=value ...] [LABELS ...])
#   One GoogleTest program, run by CTest as one test. Tests run in their own
#   scratch folder under the build tree and never touch the user's files.
#   KR_SOURCE_DIR and KR_BINARY_DIR name the source and build folders; they are read from the
#   environment at run time, so a test's object does not depend on where the trees are and the
#   second edition's tree takes the objects the first one left in the compiler cache.
#   Test programs compile at -Og: most of a cold build is spent compiling them.
function(kr_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_definitions(${name} PRIVATE
    [[KR_SOURCE_DIR=(getenv("KR_SOURCE_DIR") ? getenv("KR_SOURCE_DIR") : "KR_SOURCE_DIR-unset")]]
    [[KR_BINARY_DIR=(getenv("KR_BINARY_DIR") ? getenv("KR_BINARY_DIR") : "KR_BINARY_DIR-unset")]])
  target_compile_options(${name} PRIVATE -Og)
  set(work ${PROJECT_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${work})
  set(env "HOME=${work}/home" "TMPDIR=${work}" "KRV_REGISTRY=${work}/no-registry.reg"
      "KR_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "KR_BINARY_DIR=${PROJECT_BINARY_DIR}" ${A_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()

# kr_bench(<name> SOURCES ... [LIBS ...])
function(kr_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()

# kr_embed_dfm(<target> <file.dfm>...)
#   Embeds form descriptions (UTF-8 text) into target. Each one is registered under the class
#   name of its root object, read from its first line ("object frmX: TfrmX" or
#   "inherited frmX: TfrmX"). Editing a description re-runs the configuration.
function(kr_embed_dfm target)
  foreach(dfm IN LISTS ARGN)
    get_filename_component(path ${dfm} ABSOLUTE)
    file(STRINGS ${path} first LIMIT_COUNT 1)
    string(REGEX MATCH "^[^A-Za-z]*(object|inherited|inline)[ \t]+[A-Za-z_0-9]+[ \t]*:[ \t]*([A-Za-z_0-9]+)"
      match "${first}")
    if(NOT match)
      message(FATAL_ERROR "${dfm}: the first line must read 'object Name: TClass' or 'inherited Name: TClass'")
    endif()
    set(class ${CMAKE_MATCH_2})
    file(READ ${path} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${path})
    get_filename_component(name ${dfm} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/dfm/${target}_${name}.cpp)
    file(WRITE ${out}.tmp
      "// Generated from ${source}.\n"
      "#include \"platform/vcl/FormReader.h\"\n"
      "static const unsigned char text[] = {${bytes}0};\n"
      "static const TFormDescriptionRegistrar registrar(\"${class}\", reinterpret_cast<const char*>(text), \"${source}\");\n")
    configure_file(${out}.tmp ${out} COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    target_sources(${target} PRIVATE ${out})
  endforeach()
endfunction()
