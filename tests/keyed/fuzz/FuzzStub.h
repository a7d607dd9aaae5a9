// The fuzz build's fatal report: it writes back the files not concerned,
// as the real one does, then throws instead of ending the program.
#pragma once

namespace keyed_fuzz {

struct Fatal {
  int code;
};

}  // namespace keyed_fuzz
