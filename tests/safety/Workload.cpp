/*
 * Works through a repeatable series of adds, updates and deletes on one data file and its three
 * indexes, reporting as it goes. RunWorkload prepares the database and opens its files, then in
 * each round rereads the codes through the first index, picks an operation and applies it to the
 * record and its keys. One Files object holds the open files and the counter by which NoteChange
 * times the flushes. The kit's StatusOk tells the code after a call how that call went.
 */
#include "tests/safety/Workload.h"

#include <cstdio>
#include <random>
#include <vector>

#include "keyed/Keyed.h"
#include "platform/Files.h"
#include "repair/Recovery.h"

namespace safety {

namespace {

struct Files {
  keyed::DataFile Data;
  keyed::IndexFile Index[3];
  int ChangeCounter = 0;
};

void NoteChange(Files& f) {
  // Creating the files counts as a change too, so a new database gets its first flush after the
  // fourth operation, an existing one after the fifth.
  if (++f.ChangeCounter == 5) {
    keyed::FlushFile(f.Data);
    for (auto& index : f.Index) keyed::FlushIndex(index);
    f.ChangeCounter = 0;
  }
}

void OpenDatabase(const records::DatabaseLayout& layout, Files& f) {
  keyed::OpenFile(f.Data, layout.DataFileName, static_cast<std::int16_t>(layout.RecordSize));
  // StatusOk is tested before each open, so the loop ends at the first failure and the check below
  // still sees it; a later successful open would hide it.
  for (int i = 0; i < 3 && keyed::StatusOk; ++i) {
    const auto& index = layout.Indexes[i];
    keyed::OpenIndex(f.Index[i], index.FileName, index.KeyLength, index.Duplicates ? 1 : 0);
  }
  if (keyed::StatusOk) return;
  keyed::MakeFile(f.Data, layout.DataFileName, static_cast<std::int16_t>(layout.RecordSize));
  for (int i = 0; i < 3; ++i) {
    const auto& index = layout.Indexes[i];
    keyed::MakeIndex(f.Index[i], index.FileName, index.KeyLength, index.Duplicates ? 1 : 0);
  }
  NoteChange(f);
}

void SetField(std::vector<unsigned char>& record, const records::IndexLayout& index,
              const std::string& text) {
  // A length byte, then the characters. The text must fit the field, since no length is checked
  // here. Bytes behind a shorter text stay: "acct" over "Shipping-Office" leaves "ping-Office"
  // after it, outside the length of 4.
  record[index.KeyField.Offset] = static_cast<unsigned char>(text.size());
  std::copy(text.begin(), text.end(), record.begin() + index.KeyField.Offset + 1);
}

// Every record in use, by code, read through the code index.
std::vector<std::string> Codes(Files& f) {
  std::vector<std::string> codes;
  keyed::ResetKeyCursor(f.Index[0]);
  std::int32_t n = 0;
  std::string key;
  for (keyed::NextKey(f.Index[0], n, key); keyed::StatusOk; keyed::NextKey(f.Index[0], n, key)) {
    codes.push_back(key);
  }
  return codes;
}

}  // namespace

int RunWorkload(const WorkloadOptions& options, const ProgressSink& progress) {
  const records::DatabaseLayout& layout = *options.Layout;
  std::vector<std::string> notices;
  repair::OpenResult opened = repair::PrepareForWriting(layout, &notices);
  // A refused database returns here, before the kit opens or creates anything.
  if (!opened.Ready()) {
    progress("X " + opened.Message);
    return 2;
  }
  keyed::InitKit();
  Files f;
  OpenDatabase(layout, f);
  if (opened.UncleanEnd) progress("M");
  for (const std::string& notice : notices) progress("N " + notice);
  progress("R");
  // With the same seed, options and starting database the operations repeat exactly, as long as
  // the order of the random() calls below stays the same.
  std::mt19937 random(options.Seed);
  // Among short ones, departments and ASDP numbers of the fields' full 15
  // characters in mixed case.
  static const char* departments[] = {"acct", "ACCT", "r&d", "Shipping-Office", "payroll-DEPT-15"};
  const int size = layout.RecordSize;
  for (int op = 0; op < options.Operations; ++op) {
    std::vector<std::string> codes = Codes(f);
    // An empty database can only be added to. Otherwise 0 to 4 add, 5 and 6 update under the same
    // code, 7 updates with a new code, 8 and 9 delete.
    int kind = codes.empty() ? 0 : static_cast<int>(random() % 10);
    std::string dept = departments[random() % 5];
    char asdp[16];
    std::snprintf(asdp, sizeof asdp, op % 2 ? "a-%u" : "A-long-Numb%04u",
                  static_cast<unsigned>(random() % 50));
    if (kind < 5) {  // add
      std::string code = options.CodePrefix + std::to_string(op);
      progress("B A " + code + " " + dept + " " + asdp);
      std::vector<unsigned char> record(size, 0);
      SetField(record, layout.Indexes[0], code);
      SetField(record, layout.Indexes[1], dept);
      SetField(record, layout.Indexes[2], asdp);
      std::int32_t n = 0;
      // The record goes in first because its number n is what the three index entries must point
      // to.
      keyed::AddRec(f.Data, n, record.data());
      for (int i = 0; i < 3; ++i) {
        std::string key = records::KeyOfRecord(layout.Indexes[i], record.data());
        keyed::AddKey(f.Index[i], n, key);
      }
    } else {
      std::string code = codes[random() % codes.size()];
      std::int32_t n = 0;
      std::string key = code;
      keyed::FindKey(f.Index[0], n, key);
      std::vector<unsigned char> record(size, 0), old(size, 0);
      // The old bytes are kept because the keys to take out of the indexes are worked out from
      // them.
      keyed::GetRec(f.Data, n, old.data());
      if (kind < 8) {  // update: new department and ASDP number, sometimes a new code
        std::string newCode = kind == 7 ? options.CodePrefix + std::to_string(op) : code;
        progress("B U " + code + " " + newCode + " " + dept + " " + asdp);
        record = old;
        SetField(record, layout.Indexes[0], newCode);
        SetField(record, layout.Indexes[1], dept);
        SetField(record, layout.Indexes[2], asdp);
        keyed::PutRec(f.Data, n, record.data());
        for (int i = 0; i < 3; ++i) {
          std::string before = records::KeyOfRecord(layout.Indexes[i], old.data());
          std::string after = records::KeyOfRecord(layout.Indexes[i], record.data());
          // An index whose key did not change is left alone.
          if (before == after) continue;
          // Each call gets a fresh copy, so n still names this record for the next index.
          std::int32_t m = n;
          keyed::DeleteKey(f.Index[i], m, before);
          m = n;
          keyed::AddKey(f.Index[i], m, after);
        }
      } else {  // delete
        progress("B D " + code);
        for (int i = 0; i < 3; ++i) {
          std::string k = records::KeyOfRecord(layout.Indexes[i], old.data());
          std::int32_t m = n;
          keyed::DeleteKey(f.Index[i], m, k);
        }
        // The record goes last, after its three keys, so no index entry is left pointing to a
        // deleted record.
        keyed::DeleteRec(f.Data, n);
      }
    }
    // The flush, when one is due, comes before "E", so the "E" of a flushing change also covers
    // the flush.
    NoteChange(f);
    progress("E");
  }
  keyed::CloseFile(f.Data);
  for (auto& index : f.Index) keyed::CloseIndex(index);
  repair::FinishWriting(layout);
  progress("Q");
  return 0;
}

}  // namespace safety
