/*
 * Derives a record's three keys by passing the matching index description of the layout to
 * KeyOfRecord, so adding, removing and comparing keys follow one rule.
 */
#include "entry/IndexKeys.h"

#include "records/DatabaseLayout.h"

namespace entry {

std::string CodeKeyOf(const EntryConfig& config, const RecordBuffer& record) {
  return records::KeyOfRecord(config.Layout->CodeIndex(), record.data());
}

std::string NameKeyOf(const EntryConfig& config, const RecordBuffer& record) {
  return records::KeyOfRecord(config.Layout->NameIndex(), record.data());
}

std::string AsdpKeyOf(const EntryConfig& config, const RecordBuffer& record) {
  return records::KeyOfRecord(config.Layout->AsdpIndex(), record.data());
}

}  // namespace entry
