# qel_add_fuzz_test(NAME SECONDS s MAX_LEN n): the libFuzzer target NAME er
# (e.g. keyed_fuzz -> keyed_fuzzer), built by clang with its sanitizers in a
# build of its own from the folder clang/ beside the caller, since the rest
# of the project is built by the usual compiler; ctest runs it as the test
# NAME for s seconds from the committed seeds in corpus/ (new inputs go to
# the build tree). Asked for with QEL_FUZZ=ON, so a missing clang is a
# configure error.
include(ExternalProject)

function(qel_add_fuzz_test name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "SECONDS;MAX_LEN" "")
  find_program(QEL_CLANGXX NAMES clang++-14 clang++ REQUIRED)
  find_program(QEL_CLANG NAMES clang-14 clang REQUIRED)
  set(fuzz_build ${CMAKE_CURRENT_BINARY_DIR}/clang)
  ExternalProject_Add(${name}_target
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/clang
    BINARY_DIR ${fuzz_build}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${QEL_CLANGXX} -DCMAKE_C_COMPILER=${QEL_CLANG}
               -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${fuzz_build} --target ${name}er -j 4
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/corpus)
  add_test(NAME ${name}
    COMMAND ${fuzz_build}/${name}er -max_total_time=${FUZZ_SECONDS} -max_len=${FUZZ_MAX_LEN}
            -timeout=10 -rss_limit_mb=2048
            ${CMAKE_CURRENT_BINARY_DIR}/corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
endfunction()
