// What a writer's progress lines promise: the records (code -> department,
// ASDP number) of every completed operation, and the one in flight, which a
// kill or a power loss may or may not have let through.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/DatabaseLayout.h"

namespace safety {

using RecordSet = std::map<std::string, std::pair<std::string, std::string>>;

class Model {
 public:
  explicit Model(RecordSet start = {}) : records_(std::move(start)) {}
  // Applies one progress line ("B ...", "E", ...); other lines are ignored.
  void Apply(const std::string& line);
  const RecordSet& Completed() const { return records_; }
  // The records if the operation in flight took effect as well.
  RecordSet WithInFlight() const;
  bool InFlight() const { return pending_.has_value(); }

 private:
  RecordSet records_;
  std::optional<std::vector<std::string>> pending_;
};

// The records in use of the database in `directory`.
RecordSet StoredRecords(const records::DatabaseLayout& layout, const std::string& directory = ".");

// Describes how two record sets differ, for failure messages.
std::string Difference(const RecordSet& expected, const RecordSet& actual);

}  // namespace safety
