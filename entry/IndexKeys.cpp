#include "entry/IndexKeys.h"

#include "records/DatabaseLayout.h"

namespace entry {

std::string CodeKeyOf(const EntryConfig& config, const RecordBuffer& record) {
  return records::KeyOfRecord(config.Safety->CodeIndex(), record.data());
}

std::string NameKeyOf(const EntryConfig& config, const RecordBuffer& record) {
  return records::KeyOfRecord(config.Safety->NameIndex(), record.data());
}

std::string AsdpKeyOf(const EntryConfig& config, const RecordBuffer& record) {
  return records::KeyOfRecord(config.Safety->AsdpIndex(), record.data());
}

}  // namespace entry
