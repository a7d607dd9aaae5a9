// Names for the cases of parameterised suites. A case's name is its test's
// last part; its parameter struct also needs a PrintTo giving that name, or
// gtest prints the struct as raw bytes. The ctest names leave the printed
// parameter out (gtest_discover_tests with NO_PRETTY_VALUES), so that they
// stay short.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace test_support {

// Text made fit for a test name: letters and digits kept, anything else
// an underscore.
inline std::string CaseName(std::string_view text) {
  std::string name(text);
  for (char& c : name) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!kept) c = '_';
  }
  return name;
}

// The name generator for a suite whose parameter has a `name` field.
struct NameOfCase {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return CaseName(info.param.name);
  }
};

}  // namespace test_support
