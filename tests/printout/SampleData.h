// The small databases behind the report files in expected/: one record of
// ordinary values, a deleted slot, one record with every field at its full
// length, and records that test the filters (a mark other than the entry
// program's, a trailing blank, categories out of range).
#pragma once

#include <vector>

#include "tests/printout/PrintoutFixture.h"

namespace printout_test {

// Slots: 1 ordinary (FINANCE / AUDIT, dedicated "yes"), 2 deleted, 3 full
// length (dedicated "YES"), 4 mark "X " in Finance / Audit (dedicated "Yes"),
// 5 "finance " with a trailing blank (dedicated "Y").
std::vector<Slot<records::HardwareRecord>> SampleHardware();

// Slots: 1 ordinary (category code "1"), 2 deleted (code "2"), 3 full length
// with mark "s " (code "2"), 4 mark "H " in Finance / Audit (code " 2"),
// 5 "finance " with a trailing blank (code "x"), 6 an empty code (Finance).
std::vector<Slot<records::SoftwareRecord>> SampleSoftware();

// A text of exactly `length` characters that starts with `label` and goes on
// with the digits of its positions, so that a cut or a shift shows.
std::string FullLength(const std::string& label, int length);

}  // namespace printout_test
