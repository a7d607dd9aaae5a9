// Faults found in a file, reported so that a reader can act on them: those
// of one kind (one reason in one column) together, in the order the first
// of each kind was found, and at most a few lines of each, so that one bad
// character in a column of ten thousand rows is one short paragraph, not
// ten thousand lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

struct Fault {
  std::string Text;  // "line L, column C (NAME): reason"
  std::string Kind;  // faults with the same Kind are reported together
};

class FaultList {
 public:
  void Add(std::string text, std::string kind) { faults_.push_back({std::move(text), std::move(kind)}); }
  bool Empty() const { return faults_.empty(); }
  std::size_t Size() const { return faults_.size(); }

  // The lines to show, each kind's faults together, at most `perKind` of
  // them each after `prefix` (the file's name), then "... and N more
  // faults like the last" for the rest.
  std::vector<std::string> Lines(const std::string& prefix, std::size_t perKind = 20) const;

 private:
  std::vector<Fault> faults_;
};

}  // namespace tools
