# Checks which folders the product code includes from: a folder may include
# only from the folders listed for it below, and the listed graph has no
# cycle. Run as a test: cmake -DSOURCE_DIR=<top of the tree> -P FolderGraph.cmake
#
# The allowed graph, written once: each folder and the folders below it that
# it may use. No program folder appears on another program's line.
cmake_minimum_required(VERSION 3.25)

set(folders platform platform/printer platform/terminal records journal toolkit keyed repair database cli check entry
    software_db hardware_db reports printout qelcheck tools mirror print labels serve qel)
# The platform's core (screen model, console services, files, code page
# 437, signals, the memory backend), the printer on it, and the terminal
# backend, which prints through the printer.
set(allowed_platform "")
set(allowed_platform/printer platform)
set(allowed_platform/terminal platform/printer platform)
set(allowed_records platform)
set(allowed_cli "")
# The change journal of a database: its file, its writer, its check and the
# recovery's reconciliation of it with the data file.
set(allowed_journal records platform)
set(allowed_toolkit platform)
set(allowed_keyed platform)
set(allowed_repair journal records keyed platform)
# One database: its four files opened, changed and read as its layout says.
# Only repair/ and keyed/ below it open a data file or an index themselves.
set(allowed_database journal records repair keyed platform)
set(allowed_entry database records repair keyed toolkit platform)
set(allowed_software_db cli platform/terminal entry records repair keyed toolkit platform)
set(allowed_hardware_db cli platform/terminal entry records repair keyed toolkit platform)
set(allowed_reports database records keyed toolkit platform)
set(allowed_printout cli platform/terminal reports platform)
set(allowed_check cli journal records repair keyed platform)
set(allowed_qelcheck check)
# The libraries of the qel command: the data tools, the mirror of a data set
# on PostgreSQL, the printed pages (PDF and text), the asset labels and
# the web view.
set(allowed_tools database journal records repair keyed platform)
set(allowed_mirror database journal tools records platform)
set(allowed_print platform)
set(allowed_labels database tools records keyed platform)
set(allowed_serve database journal tools print reports records repair keyed platform)
set(allowed_qel database journal cli check tools mirror print labels serve records repair keyed platform)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not given")
endif()

set(failures "")

# The folder of a path: the longest declared folder it lies in (so that
# platform/terminal/X.h is of platform/terminal, platform/X.h of platform),
# or "" when it lies in none.
function(folder_of path result)
  set(best "")
  foreach(candidate IN LISTS folders)
    string(LENGTH "${candidate}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    string(LENGTH "${best}" bestLength)
    if(head STREQUAL "${candidate}/" AND length GREATER bestLength)
      set(best ${candidate})
    endif()
  endforeach()
  set(${result} "${best}" PARENT_SCOPE)
endfunction()

# Every folder a quoted include names by its path, when the path lies in a
# declared folder (includes of tests/ and bench/ are not checked here).
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    string(APPEND failures "folder ${folder} is declared but not there\n")
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    folder_of(${source} owner)
    if(NOT owner STREQUAL folder)
      continue()  # a file of a subfolder declared on its own
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      folder_of(${included} used)
      if(used STREQUAL "" OR used STREQUAL folder)
        continue()
      endif()
      if(NOT used IN_LIST allowed_${folder})
        string(APPEND failures "${source} includes from ${used}/ (${folder}/ may include only from: ${allowed_${folder}})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# The four files of a database are opened in database/ alone (and in the
# kit and the recovery below it): a program that opened them itself would
# write its own record size, duplicates setting and key order again.
set(file_openers keyed repair database)
foreach(folder IN LISTS folders)
  if(folder IN_LIST file_openers OR NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} opens REGEX "keyed::(OpenFile|MakeFile|OpenIndex|MakeIndex)[ \t]*\\(")
    if(opens)
      string(APPEND failures "${source} opens a keyed file itself (only ${file_openers} may)\n")
    endif()
  endforeach()
endforeach()

# No cycle: repeatedly take away the folders whose allowed folders are all
# taken away already; what cannot be taken away lies on a cycle.
set(left ${folders})
set(done "")
set(progress TRUE)
while(progress)
  set(progress FALSE)
  foreach(folder IN LISTS left)
    set(ready TRUE)
    foreach(below IN LISTS allowed_${folder})
      if(NOT below IN_LIST folders)
        string(APPEND failures "${folder} is allowed ${below}, which is not a declared folder\n")
      elseif(NOT below IN_LIST done)
        set(ready FALSE)
      endif()
    endforeach()
    if(ready)
      list(APPEND done ${folder})
      list(REMOVE_ITEM left ${folder})
      set(progress TRUE)
    endif()
  endforeach()
endwhile()
if(left)
  string(APPEND failures "the allowed graph has a cycle through: ${left}\n")
endif()

if(failures)
  message(FATAL_ERROR "Folder graph broken:\n${failures}")
endif()
