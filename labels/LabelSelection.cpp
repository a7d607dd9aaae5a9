/*
 * Makes one pass over each database, in code order, and turns the chosen records into label texts.
 * When codes are named, matches are first gathered per code in a map and copied out afterwards in
 * the order the codes were given; otherwise each match is appended as it is met. A failed
 * selection leaves the output list empty and puts the message in the error string.
 */
#include "labels/LabelSelection.h"

#include <map>
#include <stdexcept>

#include "database/ReadPass.h"
#include "tools/RecordText.h"

namespace labels {
namespace {

// The text without its blanks at the ends, ASCII letters upper-cased: a
// department as the entry programs' department search compares it.
std::string Folded(std::string text) {
  // A text of blanks alone folds to "", the same as no text, so a department given as "  " counts
  // as not given.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The result refers into db.Fields, so it is good only as long as the layout is.
const records::Field& DivisionField(const records::DatabaseLayout& db) {
  for (const records::Field& field : db.Fields) {
    if (field.Name == "DIVISION") return field;
  }
  throw std::logic_error("no DIVISION field");
}

std::string Which(const std::vector<const records::DatabaseLayout*>& databases) {
  return databases.size() == 1 ? " of the " + databases[0]->Title : "";
}

}  // namespace

bool SelectLabels(const std::vector<const records::DatabaseLayout*>& databases, const Selection& selection,
                  const std::string& siteName, std::vector<LabelText>& labels, std::string& error) {
  labels.clear();
  const std::string department = Folded(selection.Department);
  const std::string division = Folded(selection.Division);
  // The named codes' labels, found in one pass over each database.
  std::map<std::string, std::vector<LabelText>> byCode;
  // Each code has its entry before the reading starts, so a code missing from the map was not
  // asked for. A code named twice shares one entry and is copied out twice below.
  for (const std::string& code : selection.Codes) byCode.emplace(code, std::vector<LabelText>{});
  for (const records::DatabaseLayout* db : databases) {
    const records::Field& code = db->CodeIndex().KeyField;
    const records::Field& dept = db->NameIndex().KeyField;
    const records::Field& divisionField = DivisionField(*db);
    database::ForEachRecord(*db, database::RecordOrder::kCode, [&](std::int32_t, const std::uint8_t* record) {
      if (!selection.Codes.empty()) {
        const auto named = byCode.find(tools::FieldUtf8(record, code));
        if (named != byCode.end()) named->second.push_back(LabelOf(*db, record, siteName));
        // Named codes take precedence: All, Department and Division are not looked at once there
        // is a code.
        return;
      }
      // The empty() tests keep a filter that was not given from matching records whose field is
      // blank. A record that meets both filters still gets one label.
      const bool chosen = selection.All ||
                          (!department.empty() && Folded(tools::FieldUtf8(record, dept)) == department) ||
                          (!division.empty() && Folded(tools::FieldUtf8(record, divisionField)) == division);
      if (chosen) labels.push_back(LabelOf(*db, record, siteName));
    });
  }
  for (const std::string& code : selection.Codes) {
    const std::vector<LabelText>& found = byCode[code];
    if (found.empty()) {
      error = "no record" + Which(databases) + " has the code \"" + code + "\"";
      // Labels of earlier codes may already be in the list, and a failure must not hand back part
      // of a selection.
      labels.clear();
      return false;
    }
    labels.insert(labels.end(), found.begin(), found.end());
  }
  if (labels.empty()) {
    error = selection.All ? "there is no record" + Which(databases)
            : !department.empty() ? "no record" + Which(databases) + " is of the department \"" +
                                        selection.Department + "\""
                                  : "no record" + Which(databases) + " is of the division \"" +
                                        selection.Division + "\"";
    return false;
  }
  return true;
}

}  // namespace labels
