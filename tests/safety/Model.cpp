/*
 * Turns progress lines into the records a writer should have left, and reads the records a
 * database holds into the same kind of map, so that the two compare directly. A "B" line is only
 * held; the "E" after it applies it to the completed records. While one is held, the caller can
 * ask for the records with or without it.
 */
#include "tests/safety/Model.h"

#include <sstream>

#include "tests/safety/Fixture.h"

namespace safety {

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

void ApplyOperation(RecordSet& records, const std::vector<std::string>& w) {
  if (w.size() >= 5 && w[1] == "A") {
    records[w[2]] = {w[3], w[4]};
  } else if (w.size() >= 6 && w[1] == "U") {
    // The old code goes first, so an update that keeps its code does not erase what it just wrote:
    // "B U X X D2 N2" leaves X with D2 and N2.
    records.erase(w[2]);
    records[w[3]] = {w[4], w[5]};
  } else if (w.size() >= 3 && w[1] == "D") {
    records.erase(w[2]);
  }
}

}  // namespace

void Model::Apply(const std::string& line) {
  if (line.rfind("B ", 0) == 0) {
    pending_ = Words(line);
  } else if (line == "E" && pending_) {
    ApplyOperation(records_, *pending_);
    pending_.reset();
  }
}

RecordSet Model::WithInFlight() const {
  RecordSet out = records_;
  if (pending_) ApplyOperation(out, *pending_);
  return out;
}

RecordSet StoredRecords(const records::DatabaseLayout& layout, const std::string& directory) {
  RecordSet out;
  for (const auto& [n, record] : RecordsInUse(layout, directory)) {
    // A structured binding is named through a reference: clang++ 14 cannot
    // capture one.
    const auto& bytes = record;
    auto field = [&](int i) {
      const auto& index = layout.Indexes[i];
      // The field starts with a length byte, then the text: a 3 at the offset takes the 3
      // characters after it.
      return std::string(reinterpret_cast<const char*>(&bytes[index.KeyField.Offset + 1]),
                         bytes[index.KeyField.Offset]);
    };
    out[field(0)] = {field(1), field(2)};
  }
  return out;
}

std::string Difference(const RecordSet& expected, const RecordSet& actual) {
  std::string out;
  for (const auto& [code, value] : expected) {
    auto it = actual.find(code);
    if (it == actual.end()) {
      out += "lost " + code + "; ";
    } else if (it->second != value) {
      out += "changed " + code + "; ";
    }
  }
  for (const auto& [code, value] : actual) {
    if (!expected.count(code)) out += "unexpected " + code + "; ";
  }
  return out.empty() ? "same" : out;
}

}  // namespace safety
