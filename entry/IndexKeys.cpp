#include "entry/IndexKeys.h"

#include "toolkit/Utilities.h"

namespace entry {

namespace {
std::string UpperFirst15(const std::string& text) {
  return toolkit::UpperCaseString(text.substr(0, 15));
}
}  // namespace

std::string UpperKey20(const std::string& text) { return UpperFirst15(text).substr(0, 20); }

std::string UpperKey15(const std::string& text) { return UpperFirst15(text).substr(0, 15); }

std::string CodeKeyOf(const EntryConfig& config, const RecordBuffer& record) {
  return FieldText(record, config.CodeField).substr(0, keyed::kMaxKeyLen);
}

std::string NameKeyOf(const EntryConfig& config, const RecordBuffer& record) {
  return UpperKey20(FieldText(record, config.DeptField)).substr(0, 15);
}

std::string AsdpKeyOf(const EntryConfig& config, const RecordBuffer& record) {
  return UpperKey15(FieldText(record, config.AsdpField));
}

}  // namespace entry
