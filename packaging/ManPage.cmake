# Makes one man page: help2man over the program's --help and --version, with
# the include files for what --help does not say, marked for tbl (the key
# tables) and compressed as Debian installs man pages.
#   cmake -DPROGRAM=<binary> -DINCLUDES=<a.h2m;b.h2m> -DOUTPUT=<page.1.gz>
#         [-DSUBCOMMANDS=ON] -P ManPage.cmake
cmake_minimum_required(VERSION 3.25)

set(arguments --no-info --section=1)
foreach(include IN LISTS INCLUDES)
  list(APPEND arguments --include=${include})
endforeach()
string(REGEX REPLACE "\\.gz$" "" page ${OUTPUT})

# A program with subcommands (qel): a section with every subcommand's own
# --help, as the program prints it, so that the page names every option
# without a second copy to keep in step.
if(SUBCOMMANDS)
  execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
  if(failed OR NOT help MATCHES "\nSubcommands:\n")
    message(FATAL_ERROR "${PROGRAM} --help lists no subcommands")
  endif()
  string(REGEX REPLACE "^.*\nSubcommands:\n" "" listed "${help}")
  string(REGEX MATCHALL "(^|\n)  [a-z]+ " names "${listed}")
  set(section "[SUBCOMMANDS]\n")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    execute_process(COMMAND ${PROGRAM} ${name} --help OUTPUT_VARIABLE text RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${PROGRAM} ${name} --help failed")
    endif()
    # The footer of exit codes is the page's own section.
    string(REGEX REPLACE "\n*Exit codes:[^\n]*\n*$" "\n" text "${text}")
    # Lines wider than the page are folded at a blank, the rest indented
    # under the description column of the options.
    set(folded "")
    string(REPLACE ";" "\\;" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    foreach(line IN LISTS lines)
      string(LENGTH "${line}" length)
      while(length GREATER 72)
        string(SUBSTRING "${line}" 0 72 head)
        string(FIND "${head}" " " cut REVERSE)
        if(cut LESS 31)
          break()
        endif()
        string(SUBSTRING "${line}" 0 ${cut} head)
        math(EXPR rest "${cut} + 1")
        string(SUBSTRING "${line}" ${rest} -1 line)
        string(APPEND folded "${head}\n")
        set(line "                              ${line}")
        string(LENGTH "${line}" length)
      endwhile()
      string(APPEND folded "${line}\n")
    endforeach()
    string(REGEX REPLACE "\n+$" "\n" text "${folded}")
    # Roff: backslashes doubled, hyphens as minus signs, no line taken for a
    # request.
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    # A line that begins with '[' would start a section of help2man's.
    string(REGEX REPLACE "(^|\n)([.'[])" "\\1\\\\&\\2" text "${text}")
    string(APPEND section ".SS \"${name}\"\n.nf\n${text}.fi\n")
  endforeach()
  set(generated ${page}.subcommands.h2m)
  file(WRITE ${generated} "${section}")
  list(APPEND arguments --include=${generated})
endif()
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
