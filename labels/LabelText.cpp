/*
 * Builds a label's text from a raw record, and the web address of the record's page. A table says
 * which fields describe a record of each database; those fields are found by name, trimmed and
 * joined, with the empty ones left out. The code alone is taken untrimmed, since the symbols must
 * give it back exactly.
 */
#include "labels/LabelText.h"

#include <array>
#include <stdexcept>
#include <string_view>

#include "tools/RecordText.h"

namespace labels {
namespace {

// Which fields say what a record is, line by line: a box of software by
// its title and version, then its maker; a machine by its maker and model,
// then what kind of item it is.
struct WhatFields {
  // A function, not a reference, so that the layout is fetched when a label is made and not while
  // this table is being initialized.
  const records::DatabaseLayout& (*Layout)();
  std::array<std::vector<std::string_view>, kWhatLines> Lines;
};

// The names must equal those in the layout's Fields exactly: FieldNamed throws on the first label
// made with a name that is not there.
const std::array<WhatFields, 2> kWhatFields = {{
    {records::SoftwareLayout, {{{"SOFTWARE TITLE", "VERSION NUMBER"}, {"MANUFACTURER"}}}},
    {records::HardwareLayout, {{{"MANUFACTURER", "MODEL"}, {"ITEM"}}}},
}};

const records::Field& FieldNamed(const records::DatabaseLayout& db, std::string_view name) {
  for (const records::Field& field : db.Fields) {
    if (field.Name == name) return field;
  }
  throw std::logic_error("no field named " + std::string(name));
}

// The field's text without the blanks the form leaves at its ends.
std::string Trimmed(const std::uint8_t* record, const records::Field& field) {
  std::string text = tools::FieldUtf8(record, field);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The separator goes in only between parts that have text: {"", "HQ"} gives "HQ", with no
// separator before it.
std::string Joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += between;
    text += part;
  }
  return text;
}

}  // namespace

LabelText LabelOf(const records::DatabaseLayout& db, const std::uint8_t* record, const std::string& siteName) {
  LabelText label;
  label.Database = &db;
  label.Code = tools::FieldUtf8(record, db.CodeIndex().KeyField);
  for (const WhatFields& what : kWhatFields) {
    // Layouts are compared by address, so `db` must be the very object the layout function
    // returns; a copy would match no entry and leave What empty.
    if (&what.Layout() != &db) continue;
    for (const auto& names : what.Lines) {
      std::vector<std::string> parts;
      for (std::string_view name : names) parts.push_back(Trimmed(record, FieldNamed(db, name)));
      std::string line = Joined(parts, " ");
      // A line left out moves the next one up: software with only a manufacturer has it as
      // What[0].
      if (!line.empty()) label.What.push_back(std::move(line));
    }
  }
  label.Where = Joined({Trimmed(record, db.NameIndex().KeyField), siteName}, " \u00b7 ");
  return label;
}

std::string RecordUrl(const std::string& base, const records::DatabaseLayout& db, const std::string& code) {
  std::string url = base;
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/code/" + db.Word + "/";
  constexpr char kHex[] = "0123456789ABCDEF";
  // Unsigned, because the bytes of UTF-8 characters are above 0x7F and a negative char would index
  // outside kHex. The two bytes C3 A9 of an accented e become %C3%A9.
  for (unsigned char c : code) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace labels
