/*
 * Builds small databases on disk for the tests and reads them back for checking. Slot i becomes
 * record i + 1, and an empty slot becomes a deleted record in the free chain. WriteDatabase lays
 * out the data file, then files the keys of the used records in index files whose bytes come from
 * IndexImage. IndexKeyProblems goes the other way: it works the keys out again from the stored
 * records, without the key function WriteDatabase calls, and compares them with the index files.
 * Writing uses the layout's file names as they stand, while reading takes a directory.
 */
#include "tests/safety/Fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "keyed/KeyedFormat.h"
#include "keyed/Verify.h"
#include "repair/IndexBuilder.h"
#include "tests/support/WholeFiles.h"

namespace safety {

namespace {

// Stores a length byte and the text behind it, cut at `max`: "acct" becomes a 4 and four
// characters. Bytes after the text are left as they were.
void PutField(Bytes& record, int offset, int max, const std::string& text) {
  std::size_t n = std::min<std::size_t>(text.size(), max);
  record[offset] = static_cast<unsigned char>(n);
  std::copy(text.begin(), text.begin() + n, record.begin() + offset + 1);
}

}  // namespace

Bytes MakeRecord(const records::DatabaseLayout& layout, const std::string& code,
                 const std::string& dept, const std::string& asdp) {
  // The first four bytes, left at zero, are what marks the record as in use.
  Bytes record(layout.RecordSize, 0);
  const std::string values[3] = {code, dept, asdp};
  for (int i = 0; i < 3; ++i) {
    PutField(record, layout.Indexes[i].KeyField.Offset, layout.Indexes[i].KeyField.MaxLength, values[i]);
  }
  // A record mark as the entry programs store it.
  PutField(record, layout.MarkField.Offset, layout.MarkField.MaxLength, layout.Mark);
  return record;
}

// With deleteEvery 3 the slots 2, 5 and 8 are empty, which makes records 3, 6 and 9 deleted; 0
// deletes none.
Slots SampleSlots(const records::DatabaseLayout& layout, int count, int deleteEvery) {
  // "acct" and "ACCT" become one key in upper case, and the last name has 16 characters, one more
  // than the 15 a department key holds.
  static const char* departments[] = {"acct", "ACCT", "Shipping", "r&d", "Payroll dept 15+"};
  Slots slots;
  for (int i = 0; i < count; ++i) {
    if (deleteEvery > 0 && i % deleteEvery == deleteEvery - 1) {
      slots.push_back(std::nullopt);
      continue;
    }
    char code[16];
    std::snprintf(code, sizeof code, "C%04d", i);
    // Long values collide once cut to 15 characters: i = 10 and i = 12 both give the key
    // X-ASDP-NUMBER-1.
    std::string asdp = (i % 2 ? "x-" : "X-Asdp-Number-") + std::to_string(i % 37);
    slots.push_back(MakeRecord(layout, code, departments[i % 5], asdp));
  }
  return slots;
}

Bytes IndexImage(const std::vector<keyed::IndexEntry>& entries, int keyLength) {
  const std::size_t pageSize = keyed::format::PageRecordSize(keyLength);
  Bytes image(pageSize, 0);
  std::size_t taken = 0;
  const int code = repair::BuildIndex(
      entries.size(), keyLength,
      [&](keyed::IndexEntry* entry) {
        *entry = entries[taken++];
        // The source never reports an end, so it relies on the builder asking for no more than the
        // entries.size() it was told.
        return true;
      },
      [&](std::int32_t page, const unsigned char* bytes) {
        const std::size_t at = static_cast<std::size_t>(page) * pageSize;
        // Pages may come in any order: a gap is filled with zeros until its page arrives.
        if (image.size() < at + pageSize) image.resize(at + pageSize);
        std::copy(bytes, bytes + pageSize, image.begin() + static_cast<std::ptrdiff_t>(at));
        return 0;
      });
  if (code != 0) throw std::logic_error("IndexImage: the build failed");
  return image;
}

void WriteDatabase(const records::DatabaseLayout& layout, const Slots& slots) {
  const int size = layout.RecordSize;
  Bytes data(static_cast<std::size_t>(slots.size() + 1) * size, 0);
  std::int32_t head = -1, freeCount = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    unsigned char* slot = &data[(i + 1) * size];
    if (slots[i]) {
      std::copy(slots[i]->begin(), slots[i]->end(), slot);
    } else {
      // Each deleted record links to the one deleted before it. With records 2 and 3 deleted,
      // record 2 gets -1, record 3 gets 2, and the header ends up naming 3.
      keyed::format::EncodeFixed32(slot, head);
      head = static_cast<std::int32_t>(i + 1);
      ++freeCount;
    }
  }
  keyed::format::EncodeFixed32(&data[0], head);
  keyed::format::EncodeFixed32(&data[4], freeCount);
  keyed::format::EncodeFixed16(&data[12], static_cast<std::int16_t>(size));
  test_support::WriteFile(layout.DataFileName, data);
  for (const records::IndexLayout& index : layout.Indexes) {
    std::vector<keyed::IndexEntry> entries;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i]) entries.push_back({records::KeyOfRecord(index, slots[i]->data()),
                                       static_cast<std::int32_t>(i + 1)});
    }
    // The sort has to come before unique, which drops only neighbours; it also puts the lowest
    // record number of a code first.
    keyed::SortEntries(&entries);
    if (!index.Duplicates) {  // the first record of a code is the one filed
      entries.erase(std::unique(entries.begin(), entries.end(),
                                [](const keyed::IndexEntry& a, const keyed::IndexEntry& b) {
                                  return a.Key == b.Key;
                                }),
                    entries.end());
    }
    test_support::WriteFile(index.FileName, IndexImage(entries, index.KeyLength));
  }
}

std::vector<std::pair<std::int32_t, Bytes>> RecordsInUse(const records::DatabaseLayout& layout,
                                                         const std::string& directory) {
  Bytes data = test_support::ReadFileBytes(directory + "/" + layout.DataFileName);
  std::vector<std::pair<std::int32_t, Bytes>> out;
  const std::size_t size = layout.RecordSize;
  // Starts behind the header and stops before a partial record at the end of the file.
  for (std::size_t n = 1; (n + 1) * size <= data.size(); ++n) {
    const unsigned char* p = &data[n * size];
    if (keyed::format::DecodeFixed32(p) == 0) {
      out.emplace_back(static_cast<std::int32_t>(n), Bytes(p, p + size));
    }
  }
  return out;
}

std::vector<std::string> IndexKeyProblems(const records::DatabaseLayout& layout,
                                          const std::string& directory) {
  const auto inUse = RecordsInUse(layout, directory);
  std::vector<std::string> problems;
  for (int i = 0; i < 3; ++i) {
    const records::IndexLayout& index = layout.Indexes[i];
    const int offset = index.KeyField.Offset, max = index.KeyField.MaxLength;
    std::vector<std::pair<std::string, std::int32_t>> expected;
    for (const auto& [number, record] : inUse) {
      // The stored length is held to the field's maximum, so a damaged length byte cannot pull in
      // bytes of the next field.
      std::string text(reinterpret_cast<const char*>(&record[offset + 1]), std::min<int>(record[offset], max));
      // The first index keeps the case of its keys and takes up to 20 characters; the other two
      // take 15 and turn a to z into capitals, leaving other bytes alone.
      if (i == 0) {
        text.resize(std::min<std::size_t>(text.size(), 20));
      } else {
        text.resize(std::min<std::size_t>(text.size(), 15));
        for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      }
      expected.emplace_back(text, number);
    }
    for (const std::string& problem :
         keyed::CompareIndexWith(directory + "/" + index.FileName, index.KeyLength, expected)) {
      problems.push_back(index.FileName + ": " + problem);
    }
  }
  return problems;
}

}  // namespace safety
