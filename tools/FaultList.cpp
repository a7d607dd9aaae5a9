/*
 * Groups the collected faults by kind and turns them into a bounded list of lines. The vector of
 * kinds keeps the order of finding, which the sorted map alone would lose.
 */
#include "tools/FaultList.h"

#include <map>

namespace tools {

std::vector<std::string> FaultList::Lines(const std::string& prefix, std::size_t perKind) const {
  std::vector<std::string> kinds;  // in the order first found
  std::map<std::string, std::vector<const Fault*>> byKind;
  for (const Fault& fault : faults_) {
    auto& group = byKind[fault.Kind];
    if (group.empty()) kinds.push_back(fault.Kind);
    group.push_back(&fault);
  }
  std::vector<std::string> lines;
  for (const std::string& kind : kinds) {
    const auto& group = byKind[kind];
    for (std::size_t i = 0; i < group.size() && i < perKind; ++i) lines.push_back(prefix + group[i]->Text);
    // With 25 faults of a kind and perKind 20, rest is 5.
    if (group.size() > perKind) {
      const std::size_t rest = group.size() - perKind;
      lines.push_back("... and " + std::to_string(rest) + (rest == 1 ? " more fault" : " more faults") +
                      " like the last");
    }
  }
  return lines;
}

}  // namespace tools
