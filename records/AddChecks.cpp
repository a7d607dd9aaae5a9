/*
 * Holds the checks made on a new software or hardware record as two constant tables, handed out as
 * spans. Each row ties a check to a field found by its offset in the record structure, so a row
 * follows its member when the layout changes. The order of the rows is the order in which the
 * checks are made.
 */
#include "records/AddChecks.h"

#include <array>

#include "records/HardwareRecord.h"
#include "records/SoftwareRecord.h"

namespace records {

namespace {

// Used in constant tables, so an offset at which no field starts stops the build instead of
// throwing at run time.
constexpr const Field& SoftwareField(std::size_t offset) { return FieldAt(kSoftwareFields, offset); }
constexpr const Field& HardwareField(std::size_t offset) { return FieldAt(kHardwareFields, offset); }

// The empty check precedes the duplicate check on the same field, so a missing number is reported
// as missing.
constexpr std::array<AddCheck, 4> kSoftwareChecks = {{
    {AddCheckKind::kNotEmpty, SoftwareField(offsetof(SoftwareRecord, DeptSerNum)),
     "No DEPARTMENT SERIAL NUMBER entered", 0},
    {AddCheckKind::kCodeNotTaken, SoftwareField(offsetof(SoftwareRecord, DeptSerNum)),
     "Duplicate DEPARTMENT SERIAL NUMBER", 2},
    {AddCheckKind::kNotEmpty, SoftwareField(offsetof(SoftwareRecord, Dept)), "No DEPARTMENT entered", 4},
    {AddCheckKind::kNotEmpty, SoftwareField(offsetof(SoftwareRecord, AsdpNumber)), " NO ASDP NUMBER entered", 3},
}};

// The hardware program puts the cursor back in PLANT PROPERTY NUMBER when
// it is missing (the software program goes to TODAYS DATE).
constexpr std::array<AddCheck, 4> kHardwareChecks = {{
    {AddCheckKind::kNotEmpty, HardwareField(offsetof(HardwareRecord, PlantPropertyNumber)),
     "No PLANT PROPERTY NUMBER entered", 2},
    {AddCheckKind::kCodeNotTaken, HardwareField(offsetof(HardwareRecord, PlantPropertyNumber)),
     "Duplicate PLANT PROPERTY NUMBER", 2},
    {AddCheckKind::kNotEmpty, HardwareField(offsetof(HardwareRecord, Dept)), "No DEPARTMENT entered", 4},
    {AddCheckKind::kNotEmpty, HardwareField(offsetof(HardwareRecord, AsdpNumber)), " NO ASDP NUMBER entered", 3},
}};

}  // namespace

std::span<const AddCheck> SoftwareAddChecks() { return kSoftwareChecks; }
std::span<const AddCheck> HardwareAddChecks() { return kHardwareChecks; }

}  // namespace records
