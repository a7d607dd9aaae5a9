#include "reports/ProgramState.h"

#include "platform/Files.h"
#include "records/DatabaseLayout.h"

namespace reports {
namespace {
ProgramState* g_state = nullptr;
}

ProgramState& State() {
  if (g_state == nullptr) g_state = new ProgramState();
  return *g_state;
}

void ResetProgramState() {
  delete g_state;
  g_state = new ProgramState();
}

// Opens one database as its layout names it; a file that is not there is
// remembered as such. The indexes are opened only to mirror the entry
// programs' set of files: no report reads them.
void OpenDatabase(Database& db, const records::DatabaseLayout& layout) {
  keyed::OpenFile(db.Data, layout.DataFileName, static_cast<std::int16_t>(layout.RecordSize));
  db.DataOpen = keyed::StatusOk;
  keyed::IndexFile* const handles[] = {&db.CodeIndex, &db.NameIndex, &db.AsdpIndex};
  bool* const opened[] = {&db.CodeOpen, &db.NameOpen, &db.AsdpOpen};
  for (std::size_t i = 0; i < layout.Indexes.size(); ++i) {
    const records::IndexLayout& index = layout.Indexes[i];
    keyed::OpenIndex(*handles[i], index.FileName, index.KeyLength, index.Duplicates);
    *opened[i] = keyed::StatusOk;
  }
}

void CloseDatabase(Database& db) {
  if (db.DataOpen) keyed::CloseFile(db.Data);
  if (db.CodeOpen) keyed::CloseIndex(db.CodeIndex);
  if (db.NameOpen) keyed::CloseIndex(db.NameIndex);
  if (db.AsdpOpen) keyed::CloseIndex(db.AsdpIndex);
  db.DataOpen = db.CodeOpen = db.NameOpen = db.AsdpOpen = false;
}

std::int32_t RecordsInUse(const Database& database) {
  if (!database.DataOpen) return 0;
  return keyed::UsedRecordCount(database.Data);
}

std::int32_t SlotCount(const Database& database) {
  if (!database.DataOpen) return 0;
  return keyed::FileRecordCount(database.Data);
}

}  // namespace reports
