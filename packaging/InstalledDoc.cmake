# Makes one installed document: the text without its checkout-only parts
# (the lines from "<!-- checkout -->" to "<!-- /checkout -->", which speak of
# the repository's scripts), compressed as Debian's dh_compress does.
#   cmake -DINPUT=<README.md> -DOUTPUT=<README.md.gz> -P InstalledDoc.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${INPUT} text)
string(REGEX REPLACE "<!-- checkout -->[^<]*(<[^!][^<]*)*<!-- /checkout -->\n?" "" text "${text}")
if(text MATCHES "<!-- /?checkout -->")
  message(FATAL_ERROR "${INPUT}: a checkout-only part is not closed, or holds a comment")
endif()
string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
string(REGEX REPLACE "\\.gz$" "" plain ${OUTPUT})
file(WRITE ${plain} "${text}")
execute_process(COMMAND gzip -9nf ${plain} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${plain}")
endif()
