/*
 * Turns two images of a record into a journal entry, and carries an entry's changes back to a
 * record, either to compare or to write. ChangeEntry builds on ChangedFields and CodeOf; HoldsAll
 * and Apply look each field up again by the name the entry stored. Record text is read through
 * TextOf in both directions, so a later comparison sees the same conversion as the recording did.
 */
#include "journal/RecordChanges.h"

#include <cstring>

#include "platform/Cp437Text.h"

namespace journal {

namespace {

std::string TextOf(const std::uint8_t* record, const records::Field& field) {
  return record == nullptr ? std::string() : platform::Cp437ToUtf8(records::FieldText(record, field));
}

const records::Field* FieldNamed(const records::DatabaseLayout& layout, std::string_view name) {
  for (const records::Field& field : layout.Fields) {
    if (field.Name == name) return &field;
  }
  return nullptr;
}

}  // namespace

std::string FieldUtf8(const std::uint8_t* record, const records::Field& field) { return TextOf(record, field); }

std::vector<FieldChange> ChangedFields(const records::DatabaseLayout& layout, const std::uint8_t* before,
                                       const std::uint8_t* after) {
  std::vector<FieldChange> changes;
  for (const records::Field& field : layout.Fields) {
    const std::string_view old = before == nullptr ? std::string_view() : records::FieldText(before, field);
    const std::string_view now = after == nullptr ? std::string_view() : records::FieldText(after, field);
    // Compared as stored bytes, so only fields that differ are converted. A missing side reads as
    // empty, so an add with two filled fields lists two changes and leaves its blank ones out.
    if (old == now) continue;
    changes.push_back({std::string(field.Name), TextOf(before, field), TextOf(after, field)});
  }
  return changes;
}

std::string CodeOf(const records::DatabaseLayout& layout, const std::uint8_t* record) {
  return TextOf(record, layout.CodeIndex().KeyField);
}

Entry ChangeEntry(const records::DatabaseLayout& layout, const char* action, std::int32_t slot,
                  const std::uint8_t* before, const std::uint8_t* after) {
  Entry entry;
  entry.Action = action;
  entry.Slot = slot;
  entry.Changes = ChangedFields(layout, before, after);
  // With both images null the code comes out empty; Reconcile does this for a deleted slot and
  // fills in the code itself.
  entry.Code = CodeOf(layout, after != nullptr ? after : before);
  if (before != nullptr && after != nullptr) {
    std::string was = CodeOf(layout, before);
    if (was != entry.Code) entry.Was = std::move(was);
  }
  return entry;
}

Entry UnmadeMark(const Entry& entry) {
  Entry mark;
  mark.Action = kUnmade;
  mark.Code = entry.Code;
  mark.Slot = entry.Slot;
  mark.Of = entry.Seq;
  return mark;
}

bool HoldsAll(const records::DatabaseLayout& layout, const std::uint8_t* record,
              const std::vector<FieldChange>& changes, bool oldSide) {
  for (const FieldChange& change : changes) {
    const records::Field* field = FieldNamed(layout, change.Field);
    // An unknown field counts as not held, while an empty list of changes is held by any record.
    if (field == nullptr) return false;
    if (TextOf(record, *field) != (oldSide ? change.Old : change.New)) return false;
  }
  return true;
}

bool Apply(const records::DatabaseLayout& layout, std::uint8_t* record, const std::vector<FieldChange>& changes,
           bool oldSide, std::string& reason) {
  // The changes go into a copy, so a failure at the third change does not leave the first two in
  // the caller's record.
  std::vector<std::uint8_t> changed(record, record + layout.RecordSize);
  for (const FieldChange& change : changes) {
    const records::Field* field = FieldNamed(layout, change.Field);
    if (field == nullptr) {
      reason = "the " + layout.Title + " has no field " + change.Field;
      return false;
    }
    std::string text;
    if (!platform::Utf8ToCp437(oldSide ? change.Old : change.New, text, reason)) return false;
    records::SetFieldText(changed.data(), *field, text);
  }
  std::memcpy(record, changed.data(), changed.size());
  return true;
}

}  // namespace journal
