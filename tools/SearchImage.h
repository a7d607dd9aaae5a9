// The searchable text of one database held in memory, for a server that
// searches it again and again: every record in use (data-file order) as its
// form fields' text, once as stored and once folded as a search compares it.
// A search scans the folded copy in one sweep instead of reading and folding
// every record from the file, and finds what SearchDatabase finds, in the
// same order, with the same first field holding the text.
//
// The image is read once and never changes; a reader that needs the data
// set as it is now compares the image's stamp with the file's (FileStamp)
// and reads a new image when they differ.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "database/ReadPass.h"
#include "records/DatabaseLayout.h"

namespace tools {

class SearchImage {
 public:
  // Reads every record in use of `db` as `reads` says; Present() is false
  // when the database is not here. The kit must be set up (InitKit).
  static SearchImage Read(const records::DatabaseLayout& db, database::RecordReads reads);

  const records::DatabaseLayout& Database() const { return *db_; }
  bool Present() const { return present_; }
  std::size_t RecordCount() const { return slots_.size(); }
  std::int32_t Slot(std::size_t record) const { return slots_[record]; }

  struct Hit {
    std::uint32_t Record = 0;  // its place in the image
    std::uint16_t Field = 0;   // the first form field holding the text (FormFields order)
  };
  // The records holding each of `needles` (code page 437, folded with
  // FoldForSearch), in data-file order: hits[i] for needles[i]. One sweep
  // serves them all: the image is read in pieces small enough to stay in
  // the processor's cache while every needle is looked for in each. An
  // empty needle finds every record (in its first field).
  void Find(const std::vector<std::string>& needles, std::vector<std::vector<Hit>>& hits) const;

  // The pieces Find sweeps, for a sweep that may start at any of them (a
  // search joining one under way) and wrap around: piece p appends to
  // hits[i] the records it holds with needles[i], in data-file order, and
  // the pieces are in data-file order.
  std::size_t PieceCount() const { return pieces_.size() - 1; }
  void FindInPiece(std::size_t piece, const std::vector<std::string>& needles,
                   std::vector<std::vector<Hit>>& hits) const;

  // The form field of a hit, and the record rebuilt from the image: its form
  // fields as stored, every other byte 0 (so it reads as in use).
  const records::Field& FieldOf(const Hit& hit) const { return *fields_[hit.Field]; }
  void RebuildRecord(std::size_t record, std::vector<std::uint8_t>& bytes) const;

  // Bytes the image holds.
  std::size_t Bytes() const;

 private:
  explicit SearchImage(const records::DatabaseLayout& db);
  void Add(std::int32_t slot, const std::uint8_t* record);
  void FindIn(std::size_t first, std::size_t end, const std::string& needle, std::vector<Hit>& hits) const;
  // Records first .. end - 1 holding needles[i] for each i of `which`, in
  // one pass for them all.
  void FindManyIn(std::size_t first, std::size_t end, const std::vector<std::string>& needles,
                  const std::vector<std::size_t>& which, std::vector<std::vector<Hit>>& hits) const;
  std::uint16_t FieldAt(std::size_t record, std::size_t at) const;

  const records::DatabaseLayout* db_;
  std::vector<const records::Field*> fields_;
  bool present_ = false;
  // Record i is bytes starts_[i] .. starts_[i + 1] of both texts: each form
  // field is one byte and then its text. In stored_ that byte is the text's
  // length; in folded_ it is 0, which no needle holds, so that a match never
  // runs from one field into the next (a needle holding 0 is looked for
  // field by field).
  std::string stored_;
  std::string folded_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::int32_t> slots_;
  // Piece p is records pieces_[p] .. pieces_[p + 1].
  std::vector<std::uint32_t> pieces_{0};
};

}  // namespace tools
