// The torn-record test's writer, writing as the entry programs do (the
// start-up recovery, then the Database layer):
//   torn_writer make N            N records of version q
//   torn_writer rewrite [unlocked]
//                                 rewrites every record in turn with the
//                                 other version until a file "stop"
//                                 appears (at most 20,000,000 rewrites),
//                                 each store in two halves with a pause
//                                 between, as a preempted writer makes it;
//                                 "unlocked": without the record locks,
//                                 to show what they prevent
// in the current directory; prints the rewrites made.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/Database.h"
#include "keyed/Keyed.h"
#include "keyed/TornRecordProbe.h"
#include "records/DatabaseLayout.h"
#include "repair/Recovery.h"
#include "tests/torn/TwoVersions.h"

namespace {

constexpr long kMostRewrites = 20000000;

int Fail(const char* what) {
  std::fprintf(stderr, "torn_writer: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: torn_writer make N | rewrite [unlocked]");
  const records::DatabaseLayout& layout = records::HardwareLayout();
  keyed::InitKit();
  std::vector<std::string> notices;
  if (!repair::PrepareForWriting(layout, &notices).Ready()) return Fail("not ready");
  database::Database db(layout);
  if (db.OpenOrMake().Outcome == database::OpenOutcome::kDataUnreadable) return Fail("cannot open");
  long rewrites = 0;
  if (std::strcmp(argv[1], "make") == 0 && argc == 3) {
    const int count = std::stoi(argv[2]);
    for (std::int32_t slot = 1; slot <= count; ++slot) {
      std::vector<std::uint8_t> record = torn::Version(layout, slot, 'q');
      std::int32_t added = 0;
      db.Add(record.data(), added);
      if (added != slot) return Fail("slot out of turn");
    }
  } else if (std::strcmp(argv[1], "rewrite") == 0) {
    if (argc == 3 && std::strcmp(argv[2], "unlocked") == 0) keyed::StoreSharedRecordsUnlockedForTest();
    // A whole store is over too soon for the readers to meet it half done:
    // paused in the middle, it is what the locks must keep them from.
    keyed::StoreSharedRecordsInTwoHalvesForTest();
    // No flush every few changes: the commits would leave the readers few
    // rewrites to meet, and what is tested is the stores, not their commit.
    db.FlushOnlyOnClose();
    const std::int32_t slots = db.SlotCount();
    std::vector<std::uint8_t> before(static_cast<std::size_t>(layout.RecordSize));
    while (rewrites < kMostRewrites && access("stop", F_OK) != 0) {
      for (std::int32_t slot = 1; slot < slots && rewrites < kMostRewrites; ++slot, ++rewrites) {
        keyed::GetRec(db.Data(), slot, before.data());
        const char now = records::FieldText(before.data(), layout.CodeIndex().KeyField)[0];
        std::vector<std::uint8_t> after = torn::Version(layout, slot, now == 'q' ? 'z' : 'q');
        std::string failed;
        if (!db.Update(slot, before.data(), after.data(), &failed)) return Fail("update refused");
      }
    }
  } else {
    return Fail("unknown command");
  }
  db.Close();
  repair::FinishWriting(layout);
  std::printf("%ld\n", rewrites);
  return 0;
}
