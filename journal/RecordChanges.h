// The changes an entry holds, from a record's bytes and back: the text of
// each field as UTF-8 (platform/Cp437Text.h), named as its database's
// field table names it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/Entry.h"
#include "records/DatabaseLayout.h"

namespace journal {

// The fields whose text differs between `before` and `after` (either may be
// null: no record, every field empty), in record order.
std::vector<FieldChange> ChangedFields(const records::DatabaseLayout& layout, const std::uint8_t* before,
                                       const std::uint8_t* after);

// A field's text as UTF-8.
std::string FieldUtf8(const std::uint8_t* record, const records::Field& field);

// The record's code as UTF-8.
std::string CodeOf(const records::DatabaseLayout& layout, const std::uint8_t* record);

// An entry for a change of `layout`'s record in `slot`; `before` null for an
// add, `after` null for a delete. Its code is the record's code after the
// change (before it, for a delete) and "was" the code before when it
// changed.
Entry ChangeEntry(const records::DatabaseLayout& layout, const char* action, std::int32_t slot,
                  const std::uint8_t* before, const std::uint8_t* after);

// The "unmade" entry that marks `entry`'s change as not made.
Entry UnmadeMark(const Entry& entry);

// Whether `record` holds the old (or the new) text of every change.
bool HoldsAll(const records::DatabaseLayout& layout, const std::uint8_t* record,
              const std::vector<FieldChange>& changes, bool oldSide);

// Writes the old (or new) text of every change into `record`. False with the
// reason (a field this database does not have, a text code page 437 cannot
// hold) and `record` unchanged.
bool Apply(const records::DatabaseLayout& layout, std::uint8_t* record, const std::vector<FieldChange>& changes,
           bool oldSide, std::string& reason);

}  // namespace journal
