// One check Add makes of a new record before it stores it, with the message
// the entry program shows when it fails.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/Field.h"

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

}  // namespace records
