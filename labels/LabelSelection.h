// Which records get a label: all of them, those of one department or
// division, or those named by their codes, read from the data files as
// they are (read-only, beside an entry program).
#pragma once

#include <string>
#include <vector>

#include "labels/LabelText.h"
#include "records/DatabaseLayout.h"

namespace labels {

struct Selection {
  bool All = false;
  std::string Department;  // "" or the department, case ignored
  std::string Division;    // "" or the division, case ignored
  std::vector<std::string> Codes;  // exact codes (UTF-8), each one label
};

// The labels of the selected records of `databases` (those whose data file
// is here), each database in code order; named codes in the order given. False with
// the message when a named code is in no database, or nothing is selected.
bool SelectLabels(const std::vector<const records::DatabaseLayout*>& databases, const Selection& selection,
                  const std::string& siteName, std::vector<LabelText>& labels, std::string& error);

}  // namespace labels
