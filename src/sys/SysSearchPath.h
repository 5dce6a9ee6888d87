#pragma once
#include <string>

namespace sys {

// The full path of a file given by bare name, looked for where the system looks for programs and
// libraries: the program's folder, the current folder, the system folders, then PATH. Empty when
// it is nowhere.
std::string FindOnSearchPath(const char* name);

// The folder the running program's file lies in, without a closing separator; empty when the
// system does not say.
std::string ProgramFolder();

} // namespace sys
