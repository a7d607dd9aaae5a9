/*
 * Drives an entry program inside the test process and compares its files with what the database
 * layout says they should hold. A test queues keys and checkpoints first; Run then calls the
 * program, and checkpoints fire from within its waits for a key, where they can look at the screen
 * and push more keys. Afterwards CheckDatabase reads the data file's bytes directly and walks the
 * indexes through the kit. The kit's state is shared by the whole process, so these helpers must
 * leave it closed and writable for whatever runs next.
 */
#include "tests/entry/EntryTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "keyed/Keyed.h"
#include "keyed/Verify.h"
#include "platform/Backend.h"
#include "platform/Files.h"
#include "platform/InProcessRuns.h"
#include "records/AddChecks.h"
#include "records/DatabaseLayout.h"
#include "tests/support/SiteConfig.h"
#include "tests/support/WholeFiles.h"
#include "toolkit/Keys.h"

namespace entry_test {

namespace fs = std::filesystem;

// Checkpoints run only on a waiting call with no keys left, so a mere poll never triggers one. A
// checkpoint that pushes no keys lets the next one run within the same wait. With none left, the
// base class handles the wait, and Run catches the ScriptExhausted that ends a dry script.
int ScriptedBackend::NextKeyByte(bool wait) {
  while (wait && KeysLeft() == 0 && !checkpoints_.empty()) {
    std::function<void()> checkpoint = std::move(checkpoints_.front());
    // Taken off the queue before it runs, because a checkpoint may itself call At and change the
    // queue.
    checkpoints_.pop_front();
    checkpoint();
  }
  return MemoryBackend::NextKeyByte(wait);
}

ProgramRun::ProgramRun(ScriptedBackend* backend)
    : dir_("entry"), backend_(backend != nullptr ? backend : &ownBackend_) {
  platform::UseBackend(backend_);
}

void ProgramRun::WriteConfig(const std::string& siteName, std::int16_t printerType, int size) {
  std::string bytes =
      test_support::SiteConfigBytes(siteName, static_cast<std::uint16_t>(printerType));
  // Cuts the file short or pads it with zero bytes, so a size other than 42 gives a config file of
  // the wrong length.
  bytes.resize(static_cast<std::size_t>(size), '\0');
  test_support::WriteFile(Path("QEL.CFG"), bytes);
}

int ProgramRun::Run(int (*program)()) {
  platform::ClearHaltHooks();
  // Installed again for each run, since another ProgramRun or helper may have put in its own
  // backend meanwhile.
  platform::UseBackend(backend_);
  try {
    return program();
  } catch (const platform::Halted& halted) {
    return halted.exitCode;
  } catch (const platform::ScriptExhausted&) {
    ADD_FAILURE() << "the program waited for a key after the script ran out";
    // Leave no handle open for the next run: write back and close.
    platform::ClearHaltHooks();
    keyed::EmergencyWriteBack();
    return kScriptRanOut;
  }
}

std::string ProgramRun::ScreenText(int y, int x, int n) const {
  // Columns count from 1: x 64 and n 15 take offsets 63 to 77. An x more than one past the row's
  // end throws, and an n running over the end gives a shorter string.
  return backend_->Row(y).substr(static_cast<std::size_t>(x - 1), static_cast<std::size_t>(n));
}

void TypeRecord(platform::MemoryBackend& keys, const std::map<int, std::string>& fields) {
  // The map is ordered, so its last key is the highest index. Fields 2 and 4 give Tab, Tab, text,
  // Tab, Tab, text, F2; an empty map gives F2 alone.
  int last = fields.empty() ? 0 : fields.rbegin()->first;
  for (int index = 0; index <= last; ++index) {
    auto it = fields.find(index);
    if (it != fields.end()) keys.PushKeys(it->second);
    if (index < last) keys.PushKey(toolkit::kTab);
  }
  keys.PushExtended(platform::MemoryBackend::kF2);
}

void ExpectFormDrawn(const ProgramRun& run, const entry::EntryConfig& config) {
  constexpr int kFormLeft = 4, kFormTop = 3;
  for (const entry::FormField& field : config.Form) {
    SCOPED_TRACE(field.Label());
    const int y = kFormTop + field.Row;
    // The box has one blank on each side of the field. With Column 25 and Width 20 it covers
    // screen columns 28 to 49, the text 29 to 48, and a label of 22 characters starts at column 6.
    const int boxStart = kFormLeft + field.Column - 1;
    const int labelLength = static_cast<int>(field.Label().size());
    const int labelStart = boxStart - labelLength;
    EXPECT_EQ(run.ScreenText(y, labelStart, labelLength), field.Label());
    EXPECT_EQ(run.AttrAt(labelStart, y), 0x1F);
    EXPECT_EQ(run.ScreenText(y, boxStart, field.Width + 2), std::string(field.Width + 2, ' '));
    EXPECT_EQ(run.AttrAt(boxStart, y), 0x70);
    EXPECT_EQ(run.AttrAt(boxStart + field.Width + 1, y), 0x70);
    // The cell just past the box must look different, so a box drawn too wide fails as well.
    EXPECT_NE(run.AttrAt(boxStart + field.Width + 2, y), 0x70);
  }
}

void ExpectRejected(ProgramRun& run, const entry::EntryConfig& config, const RejectedRecord& record) {
  // FormWindow's inner area starts at screen column 5, row 4.
  constexpr int kFormLeft = 4, kFormTop = 3;
  ScriptedBackend& keys = run.Keys();
  // Counted when the check is queued, not when it runs, so beeps from earlier runs on this backend
  // are left out.
  const std::size_t tonesBefore = keys.Tones().size();
  keys.PushKeys("A");
  TypeRecord(keys, record.fields);
  // The record is copied because this runs later, inside Run, when the caller's may be gone. The
  // run and the config are held by reference and must live until then.
  run.At([&run, &keys, &config, record, tonesBefore] {
    EXPECT_EQ(run.ScreenText(25, 1, static_cast<int>(record.error.size())), record.error);
    EXPECT_EQ(keys.CursorX(), static_cast<int>(record.error.size()));  // on the last blank
    auto tones = keys.Tones();
    EXPECT_EQ(tones.size(), tonesBefore + 1);
    if (!tones.empty()) {
      EXPECT_EQ(tones.back(), (platform::MemoryBackend::Tone{220, 200}));
    }
    keys.PushKeys(" ");
    // Goes to the back of the queue: a checkpoint the test adds after calling ExpectRejected would
    // run before this one.
    run.At([&run, &keys, &config, record] {
      const entry::FormField& field = config.Form.at(static_cast<std::size_t>(record.cursorIndex));
      EXPECT_EQ(keys.CursorY(), kFormTop + field.Row);
      EXPECT_EQ(keys.CursorX(), kFormLeft + field.Column);
      for (const auto& [index, text] : record.fields) {
        const entry::FormField& typed = config.Form.at(static_cast<std::size_t>(index));
        EXPECT_EQ(run.ScreenText(kFormTop + typed.Row, kFormLeft + typed.Column,
                                 static_cast<int>(text.size())),
                  text);
      }
      keys.PushKeys("\x1BQ");
    });
  });
}

std::uint64_t FileSize(const std::string& path) {
  std::error_code error;
  auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

std::vector<std::pair<std::int32_t, entry::RecordBuffer>> RecordsInUse(
    const entry::EntryConfig& config) {
  std::vector<std::pair<std::int32_t, entry::RecordBuffer>> records;
  std::string bytes = ReadFileIfAny(config.Layout->DataFileName);
  const std::size_t size = static_cast<std::size_t>(config.Layout->RecordSize);
  // Record n starts at byte n times the record size, so slot 0 is passed over and a partial record
  // at the end is ignored. With 100-byte records, a 300-byte file gives records 1 and 2.
  for (std::size_t number = 1; (number + 1) * size <= bytes.size(); ++number) {
    entry::RecordBuffer record{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(number * size), size, record.begin());
    // Slots with any other status are not in use and are left out, though they still take up a
    // number.
    if (entry::RecordStatusOf(record) == 0) {
      records.emplace_back(static_cast<std::int32_t>(number), record);
    }
  }
  return records;
}

std::vector<std::pair<std::string, std::int32_t>> IndexEntries(const std::string& name,
                                                                std::uint8_t keyLength,
                                                                std::uint8_t duplicates) {
  keyed::InitKit();
  // Set before the index is opened, so that checking cannot alter the files under test, and reset
  // on both ways out below. An index that fails to open gives an empty list, just as one without
  // keys does.
  keyed::SetReadOnly(true);
  keyed::IndexFile index;
  keyed::OpenIndex(index, name, keyLength, duplicates);
  std::vector<std::pair<std::string, std::int32_t>> entries;
  try {
    if (keyed::StatusOk) {
      std::int32_t number = 0;
      std::string key;
      // Starts right after opening with no positioning call; the first NextKey must deliver the
      // first entry, and a status that is not OK ends the walk.
      for (keyed::NextKey(index, number, key); keyed::StatusOk; keyed::NextKey(index, number, key)) {
        entries.emplace_back(key, number);
      }
      keyed::CloseIndex(index);
    }
  } catch (...) {
    // The kit's fatal report ended the walk (a damaged file): say so in the
    // entries, which then match no records, and leave no handle open.
    platform::ClearHaltHooks();
    keyed::EmergencyWriteBack();
    // Record numbers start at 1, so an entry with -1 can never equal an expected one.
    entries.emplace_back("(the kit reported a fatal error while walking " + name + ")", -1);
  }
  keyed::SetReadOnly(false);
  return entries;
}

std::vector<std::string> CheckDatabase(const entry::EntryConfig& config) {
  std::vector<std::string> problems;
  auto note = [&](const std::string& file, const std::vector<std::string>& found) {
    for (const std::string& problem : found) problems.push_back(file + ": " + problem);
  };
  const records::DatabaseLayout& database = *config.Layout;
  note(database.DataFileName, keyed::VerifyDataFile(database.DataFileName, database.RecordSize));
  const auto inUse = RecordsInUse(config);
  // The keys as the database's layout derives them, not as the entry code
  // does: a program that filed other keys is caught here.
  for (const records::IndexLayout& layout : database.Indexes) {
    const std::string& name = layout.FileName;
    note(name, keyed::VerifyIndexFile(name, layout.KeyLength, layout.Duplicates));
    std::vector<std::pair<std::string, std::int32_t>> expected;
    for (const auto& [number, record] : inUse) {
      expected.emplace_back(records::KeyOfRecord(layout, record.data()), number);
    }
    // Gets the expected entries in record order; they are sorted only afterwards, for the
    // comparison below.
    note(name, keyed::CompareIndexWith(name, layout.KeyLength, expected));
    std::sort(expected.begin(), expected.end());
    auto actual = IndexEntries(name, layout.KeyLength, layout.Duplicates);
    // Both lists are ordered by key, then record number, so the order in which an index keeps
    // equal keys does not matter. Repeated entries stay in, so one filed twice shows up as a
    // difference.
    std::sort(actual.begin(), actual.end());
    if (actual != expected) {
      std::ostringstream text;
      text << name << ": holds " << actual.size() << " entries, the records in use give "
           << expected.size() << ":";
      for (const auto& [key, number] : actual) text << " [" << key << "," << number << "]";
      text << " expected";
      for (const auto& [key, number] : expected) text << " [" << key << "," << number << "]";
      problems.push_back(text.str());
    }
  }
  return problems;
}

void SeedDatabase(const entry::EntryConfig& config, const std::vector<entry::RecordBuffer>& seeded) {
  const records::DatabaseLayout& layout = *config.Layout;
  keyed::InitKit();
  keyed::DataFile data;
  // The layout must have at least three indexes, as the loops below take their count from this
  // array.
  std::array<keyed::IndexFile, 3> indexes;
  keyed::MakeFile(data, layout.DataFileName, static_cast<std::int16_t>(layout.RecordSize));
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const records::IndexLayout& index = layout.Indexes[i];
    keyed::MakeIndex(indexes[i], index.FileName, index.KeyLength, index.Duplicates);
  }
  for (const entry::RecordBuffer& record : seeded) {
    std::int32_t number = 0;
    keyed::AddRec(data, number, record.data());
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      // Each index is handed its own copy, so no AddKey call can change the number the next index
      // files.
      std::int32_t reference = number;
      std::string key = records::KeyOfRecord(layout.Indexes[i], record.data());
      keyed::AddKey(indexes[i], reference, key);
    }
  }
  keyed::CloseFile(data);
  for (keyed::IndexFile& index : indexes) keyed::CloseIndex(index);
  // A seeded data set was closed cleanly: no unclean-end marker.
  std::remove(layout.MarkerFileName.c_str());
}

entry::RecordBuffer MakeRecord(const entry::EntryConfig& config,
                               const std::map<int, std::string>& fields) {
  entry::RecordBuffer record{};
  for (const auto& [index, text] : fields) {
    entry::SetFieldText(record, config.Form.at(static_cast<std::size_t>(index)).Field, text);
  }
  // Must come after the fields are set, since it works on the record as filled in so far.
  config.Layout->DeriveOnWrite(record.data());
  return record;
}

}  // namespace entry_test
