// Prints the rigctld server's commands, one a line, as commandNames() gives
// them, for the check of the manual page's rigctld section
// (tests/app/manpage_rigctld.cmake).
#include <iostream>

#include "net/RigctlSession.h"

int main() {
  for (const std::string& name : zarrikon::rigctl::commandNames()) std::cout << name << '\n';
  return 0;
}
