# Makes one man page: help2man over the program's --help and --version, with
# the include files for what --help does not say, marked for tbl (the key
# tables) and compressed as Debian installs man pages.
#   cmake -DPROGRAM=<binary> -DINCLUDES=<a.h2m;b.h2m> -DOUTPUT=<page.1.gz> -P ManPage.cmake
cmake_minimum_required(VERSION 3.25)

set(arguments --no-info --section=1)
foreach(include IN LISTS INCLUDES)
  list(APPEND arguments --include=${include})
endforeach()
string(REGEX REPLACE "\\.gz$" "" page ${OUTPUT})
execute_process(COMMAND help2man ${arguments} ${PROGRAM}
                OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
# man(1) runs the preprocessors named on the first line.
file(WRITE ${page} "'\\\" t\n${text}")
execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
