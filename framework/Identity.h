#pragma once

namespace fw {

// Who the program is, as its build names it. The values are written by CMake
// from framework/Identity.cpp.in, so that the name the user reads on stderr,
// the name of its folders and the name the desktop knows it by can only agree.
struct ProgramIdentity {
  // The program's name in lower case: its executable, its folders, the start
  // of every line it reports.
  const char* name;
};

const ProgramIdentity& Identity();

}  // namespace fw
