/*
 * Finds the records holding a text in one of their form fields, ignoring case, in a single pass
 * over the data file that hands each match to a callback.
 */
#include "qel/Search.h"

#include "qel/RecordSource.h"
#include "qel/RecordText.h"
#include "records/UpperCase.h"

namespace qel {

bool SearchDatabase(const records::DatabaseLayout& db, const std::string& needle,
                    const std::function<void(const SearchHit&)>& hit, RecordReads reads) {
  // Both sides are raised to upper case, the needle once and each field as it is compared.
  const std::string upperNeedle = records::UpperCase(needle);
  const std::vector<const records::Field*> fields = FormFields(db);
  std::string upper;
  return ForEachRecord(db, RecordOrder::kDataFile, [&](std::int32_t slot, const std::uint8_t* record) {
    for (const records::Field* field : fields) {
      upper.assign(records::FieldText(record, *field));
      records::UpperCaseInPlace(upper.data(), upper.size());
      if (upper.find(upperNeedle) != std::string::npos) {
        hit(SearchHit{&db, slot, record, field});
        // Leaves this record only: a record matching in several fields is reported once, with the
        // first in form order.
        return;
      }
    }
  }, reads);
}

}  // namespace qel
