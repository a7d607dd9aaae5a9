/*
 * Matches text whatever its case by passing both sides through one 256-entry table built at
 * compile time. The search folds its needle once, then a copy of each form field as the records
 * come by. The first field that contains the needle is the one reported.
 */
#include "tools/Search.h"

#include <array>

#include "database/ReadPass.h"
#include "tools/RecordText.h"

namespace tools {

namespace {

constexpr std::array<unsigned char, 256> MakeSearchFold() {
  std::array<unsigned char, 256> fold{};
  for (int c = 0; c < 256; ++c) fold[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) fold[c] = static_cast<unsigned char>(c - 'a' + 'A');
  constexpr unsigned char kPairs[][2] = {
      {0x87, 0x80},  // ç Ç
      {0x81, 0x9A},  // ü Ü
      {0x82, 0x90},  // é É
      {0x84, 0x8E},  // ä Ä
      {0x86, 0x8F},  // å Å
      {0x91, 0x92},  // æ Æ
      {0x94, 0x99},  // ö Ö
      {0xA4, 0xA5},  // ñ Ñ
  };
  for (const auto& pair : kPairs) fold[pair[0]] = pair[1];
  return fold;
}
constexpr std::array<unsigned char, 256> kSearchFold = MakeSearchFold();

}  // namespace

unsigned char SearchFold(unsigned char c) { return kSearchFold[c]; }

std::string& FoldForSearch(std::string& text) {
  // Plain char may be signed: without the inner cast, 0x82 would index the table at -126.
  for (char& c : text) c = static_cast<char>(kSearchFold[static_cast<unsigned char>(c)]);
  return text;
}

bool SearchDatabase(const records::DatabaseLayout& db, const std::string& needle,
                    const std::function<void(const SearchHit&)>& hit, database::RecordReads reads) {
  std::string upperNeedle = needle;
  FoldForSearch(upperNeedle);
  const std::vector<const records::Field*> fields = FormFields(db);
  std::string upper;
  return database::ForEachRecord(db, database::RecordOrder::kDataFile, [&](std::int32_t slot, const std::uint8_t* record) {
    for (const records::Field* field : fields) {
      upper.assign(records::FieldText(record, *field));
      if (FoldForSearch(upper).find(upperNeedle) != std::string::npos) {
        hit(SearchHit{&db, slot, record, field});
        // Leaves the callback for this record only: the pass goes on, and a record matching in two
        // fields is reported once.
        return;
      }
    }
  }, reads);
}

}  // namespace tools
