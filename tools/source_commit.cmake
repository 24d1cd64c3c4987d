# Writes OUTPUT, a C++ source that gives the commit the sources in
# SOURCE_DIR are at: twelve hex digits, "+changes" behind them when the work
# tree differs from the commit, "unknown" outside a git work tree of its own
# (a source archive, no git). The file is written only when its text
# changes, so that a build at the same commit compiles nothing again, and a
# new commit compiles this one file and links the programs.
#
# A commit GIVEN (letters, digits and ".+-_" only) stands for the lookup: a
# build of a source archive that knows where it comes from.
#
#   cmake -DSOURCE_DIR=DIR -DOUTPUT=FILE [-DGIVEN=COMMIT] -P tools/source_commit.cmake
set(commit "unknown")
find_program(ZP_GIT git)
if(DEFINED GIVEN AND GIVEN MATCHES "^[0-9A-Za-z.+_-]+$")
  set(commit "${GIVEN}")
elseif(ZP_GIT)
  execute_process(COMMAND "${ZP_GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE found ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${SOURCE_DIR}" here)
  if(found EQUAL 0)
    file(REAL_PATH "${top}" top)
  endif()
  # Only the sources' own repository: not one they were unpacked inside.
  if(found EQUAL 0 AND top STREQUAL here)
    execute_process(COMMAND "${ZP_GIT}" -C "${SOURCE_DIR}" describe --always --abbrev=12 --dirty=+changes --exclude=*
                    OUTPUT_VARIABLE described RESULT_VARIABLE result ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(result EQUAL 0 AND described MATCHES "^[0-9a-f]+(\\+changes)?$")
      set(commit "${described}")
    endif()
  endif()
endif()
set(text [=[// Made by the build (tools/source_commit.cmake); not to be edited.
#include "library/command_line.h"

namespace zp {

std::string_view sourceCommit() { return "@commit@"; }

}  // namespace zp
]=])
string(CONFIGURE "${text}" text @ONLY)
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
