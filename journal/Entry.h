// One entry of a database's change journal, and its line in the journal
// file. The file is JSON lines, one entry a line, in the order the changes
// were made:
//
//   {"seq":7,"time":"2027-01-02T13:04:23Z","user":"ann","host":"pc1",
//    "program":"software_db","pid":4242,"action":"update","code":"PC-17",
//    "was":"PC-7","slot":3,"of":0,
//    "changes":[{"field":"DEPT","old":"SALES","new":"STORES"}],
//    "prev":"<64 hex>","hash":"<64 hex>"}
//
//   seq      the entry's number: 1 for the first, one more for each after
//   time     when it was written, UTC
//   user, host, program, pid   who wrote it: login name, machine, program
//   action   add, update, delete, undelete, revert (an update that puts a
//            record back as it was before entry "of"), unmade (the change
//            of entry "of" did not happen: the writer stopped before it, or
//            refused it after its entry was written), found (the recovery
//            found record "slot" in use other than the entries say;
//            "changes" hold all it holds), found-deleted (the same for a
//            slot found free), prune (entries before "of" were dropped; its
//            one change's old text is the prev of entry "of"), on
//            (journaling began, or began again, when the data file had
//            "slot" slots: every slot from there on is journaled)
//   code     the record's code after the change (before it, for a delete)
//   was      the code before, only when an update changed it
//   slot     the record's slot in the data file
//   changes  the fields that changed, old and new text as UTF-8; for an
//            add every field that is not empty (old ""), for a delete the
//            same with new "": a field not named is empty
//   prev     the hash of the entry before (64 zeros before the first)
//   hash     SHA-256, lower-case hex, of the line's bytes up to and
//            including the quote that closes prev's value
//
// So a changed byte changes the entry's hash, a removed or reordered line
// breaks the chain of prev, and neither can be hidden without writing every
// later line again. The members are always written in this order, so that
// the hash can be checked without parsing the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace journal {

struct FieldChange {
  std::string Field;  // the field's name, as its database's field table has it
  std::string Old;
  std::string New;
  bool operator==(const FieldChange&) const = default;
};

struct Entry {
  std::int64_t Seq = 0;
  std::string Time;
  std::string User;
  std::string Host;
  std::string Program;
  std::int64_t Pid = 0;
  std::string Action;
  std::string Code;
  std::string Was;
  std::int32_t Slot = 0;
  std::int64_t Of = 0;
  std::vector<FieldChange> Changes;
  std::string Prev;
  std::string Hash;
};

// The actions.
inline constexpr const char* kAdd = "add";
inline constexpr const char* kUpdate = "update";
inline constexpr const char* kDelete = "delete";
inline constexpr const char* kUndelete = "undelete";
inline constexpr const char* kRevert = "revert";
inline constexpr const char* kUnmade = "unmade";
inline constexpr const char* kFound = "found";
inline constexpr const char* kFoundDeleted = "found-deleted";
inline constexpr const char* kPrune = "prune";
inline constexpr const char* kOn = "on";

// Whether the entry's action changes a record (or says how one was found).
bool ChangesRecord(const Entry& entry);
// Whether the record is in use after the change, and was before it.
bool LeavesInUse(const Entry& entry);
bool FoundInUse(const Entry& entry);

// The hash the first entry names as prev.
inline const std::string kNoHash(64, '0');

// Length of what follows the hashed part of a line: ,"hash":"<64>"}
constexpr std::size_t kHashTail = 75;

// The entry's line without its line end, prev taken from the entry and the
// hash computed (and stored into entry.Hash).
std::string EncodeLine(Entry& entry);
// The same appended to `out`.
void AppendLine(Entry& entry, std::string& out);

// The hash of a line as the journal writes it: SHA-256 of its first
// length - kHashTail bytes. Empty when the line is too short to hold one.
std::string HashOfLine(std::string_view line);

// The hash a line says it has, and the prev it names, without parsing it;
// false when the line does not end the way EncodeLine ends one.
bool ReadChainLinks(std::string_view line, std::string_view& prev, std::string_view& hash);

// `text` as a JSON string, quotes included: the bytes the journal holds
// for it.
std::string JsonQuoted(std::string_view text);

// Parses a line (without its line end). False with the reason when it is
// not an entry.
bool DecodeLine(std::string_view line, Entry& entry, std::string& error);

}  // namespace journal
