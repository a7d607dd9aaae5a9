#include <iostream>
#include <string>
#include <vector>

#include "check/QelCheck.h"

int main(int argc, char** argv) {
  // Each line goes out as it is made: whatever ends the run, what was
  // printed stays printed.
  std::cout << std::unitbuf;
  std::vector<std::string> args(argv + 1, argv + argc);
  return check::RunQelCheck(args, std::cout, std::cerr);
}
