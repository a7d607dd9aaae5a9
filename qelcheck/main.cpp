#include <iostream>
#include <string>
#include <vector>

#include "qelcheck/QelCheck.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qelcheck::RunQelCheck(args, std::cout, std::cerr);
}
