// What Add requires of a new record before it stores it, check by check in
// the order they are made, with the message the entry program shows when
// one fails; and what every write derives. The entry programs' Add and
// qel import make exactly these checks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "records/DatabaseLayout.h"

namespace records {

enum class AddCheckKind {
  kNotEmpty,      // the field's length is not 0
  kCodeNotTaken,  // no stored record has this code (exact, case counts)
};

struct AddCheck {
  AddCheckKind Kind;
  Field Checked;
  std::string_view Message;            // as the error line shows it
  std::uint8_t FirstIndexAfterFailure;  // the form index editing resumes at
};

std::span<const AddCheck> SoftwareAddChecks();
std::span<const AddCheck> HardwareAddChecks();
// The checks of `db` (one of the two layouts).
std::span<const AddCheck> AddChecksOf(const DatabaseLayout& db);

// What Add and Update derive before a record is written: the database's
// record mark, and for a software record the category code of CATEGORY.
void DeriveOnWrite(const DatabaseLayout& db, std::uint8_t* record);

}  // namespace records
