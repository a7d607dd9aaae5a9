// The hardware record: 519 bytes in qel.DAT, written by hardware_db and read
// by printout, the recovery and the data tools.
//
//   OFFSET  SIZE  FIELD (form label)        FORM INDEX
//        0     4  RecordStatus (in-use marker, 0 in use)
//        4    21  PLANT PROPERTY NUMBER      2
//       25    16  ASDP NUMBER                3
//       41    16  DEPT                       4
//       57    16  DIVISION                   5
//       73    12  TODAYS DATE                0
//       85    12  DATE RECEIVED              1
//       97    16  JON                        6
//      113     4  DEDICATED SYSTEM           7
//      117    56  ITEM                       8
//      173    21  MANUFACTURER               9
//      194    16  MODEL                     10
//      210    26  SERIAL NUMBER             11
//      236    11  TOTAL COST                12
//      247     6  BUILDING NUMBER           13
//      253     6  ROOM NUMBER               14
//      259    46  PRIMARY USER              15
//      305     4  MAINTENANCE CONTRACT      16
//      309     7  LIFE CYCLE DATE           17
//      316    16  ASDP1                     18
//      332    16  ASDP2                     19
//      348    56  COMMENTS 1                20
//      404    56  COMMENTS 2                21
//      460    56  COMMENTS 3                22
//      516     3  RecordMark ("H ")
#pragma once

#include <cstddef>
#include <cstdint>

#include <array>

#include "records/Field.h"
#include "records/LengthString.h"

namespace records {

#pragma pack(push, 1)
// The struct is the byte image of a record, so the order and widths of its members are the file
// format. LengthString<N> takes N + 1 bytes and needs no alignment: PlantPropertyNumber spans 4 to
// 24, and AsdpNumber starts at 25. Packing matters only at the tail, where the alignment of the
// int32 would otherwise round 519 up to 520.
struct HardwareRecord {
  // In a deleted record these four bytes hold the link of the free chain. The repair links records
  // from 1 on and ends the chain with -1, so no link it writes looks like the 0 of a record in
  // use.
  std::int32_t RecordStatus;
  LengthString<20> PlantPropertyNumber;
  LengthString<15> AsdpNumber;
  LengthString<15> Dept;
  LengthString<15> Division;
  // Eleven characters fit a two-digit day in the D-MON-YYYY form, such as 12-JAN-1995.
  LengthString<11> TodaysDate;
  LengthString<11> DateReceived;
  LengthString<15> Jon;
  LengthString<3> DedicatedSystem;
  LengthString<55> Item;
  LengthString<20> Manufacturer;
  LengthString<15> Model;
  LengthString<25> SerialNumber;
  // Free text: 1234.50 reads as an amount through CostValue, while N/A can be stored just as well
  // and gives none.
  LengthString<10> TotalCost;
  LengthString<5> BuildingNumber;
  LengthString<5> RoomNumber;
  LengthString<45> PrimaryUser;
  LengthString<3> MaintenanceContract;
  // Six characters hold a month and year such as 6/1998, which DateValue takes as 1998-06-01, or a
  // year alone.
  LengthString<6> LifeCycleDate;
  LengthString<15> Asdp1;
  LengthString<15> Asdp2;
  // The three comment lines are separate strings, each with its own length byte, so their text is
  // not contiguous: Comments2 starts at 348 + 56 = 404.
  LengthString<55> Comments1;
  LengthString<55> Comments2;
  LengthString<55> Comments3;
  LengthString<2> RecordMark;
};
#pragma pack(pop)

static_assert(sizeof(HardwareRecord) == 519);
// The total size alone would miss two widths that change by opposite amounts, so some offsets are
// pinned too: 4 + 21 + 16 + 16 + 16 = 73.
static_assert(offsetof(HardwareRecord, TodaysDate) == 73);
static_assert(offsetof(HardwareRecord, Item) == 117);
static_assert(offsetof(HardwareRecord, Asdp1) == 316);
static_assert(offsetof(HardwareRecord, RecordMark) == 516);

constexpr int kHardwareRecordSize = 519;

// The hardware record's text fields in record order.
inline constexpr std::array<Field, 24> kHardwareFields = {{
    RECORDS_FIELD(HardwareRecord, PlantPropertyNumber, "PLANT PROPERTY NUMBER",
                  "PLANT PROPERTY NUMBER: "),
    RECORDS_FIELD(HardwareRecord, AsdpNumber, "ASDP NUMBER", "ASDP NUMBER: "),
    RECORDS_FIELD(HardwareRecord, Dept, "DEPT", "DEPT: "),
    RECORDS_FIELD(HardwareRecord, Division, "DIVISION", "DIVISION: "),
    RECORDS_FIELD(HardwareRecord, TodaysDate, "TODAYS DATE", "TODAYS DATE: "),
    RECORDS_FIELD(HardwareRecord, DateReceived, "DATE RECEIVED", "DATE RECEIVED: "),
    RECORDS_FIELD(HardwareRecord, Jon, "JON", "JON: "),
    RECORDS_FIELD(HardwareRecord, DedicatedSystem, "DEDICATED SYSTEM", "DEDICATED SYSTEM: "),
    RECORDS_FIELD(HardwareRecord, Item, "ITEM", "ITEM: "),
    RECORDS_FIELD(HardwareRecord, Manufacturer, "MANUFACTURER", "MANUFACTURER: "),
    RECORDS_FIELD(HardwareRecord, Model, "MODEL", "MODEL: "),
    RECORDS_FIELD(HardwareRecord, SerialNumber, "SERIAL NUMBER", "SERIAL NUMBER: "),
    RECORDS_FIELD(HardwareRecord, TotalCost, "TOTAL COST", "TOTAL COST: $"),
    RECORDS_FIELD(HardwareRecord, BuildingNumber, "BUILDING NUMBER", "BUILDING NUMBER: "),
    RECORDS_FIELD(HardwareRecord, RoomNumber, "ROOM NUMBER", "ROOM NUMBER: "),
    RECORDS_FIELD(HardwareRecord, PrimaryUser, "PRIMARY USER", "PRIMARY USER: "),
    RECORDS_FIELD(HardwareRecord, MaintenanceContract, "MAINTENANCE CONTRACT",
                  "MAINTENANCE CONTRACT: "),
    RECORDS_FIELD(HardwareRecord, LifeCycleDate, "LIFE CYCLE DATE", "LIFE CYCLE DATE: "),
    RECORDS_FIELD(HardwareRecord, Asdp1, "ASDP1", "ASDP1: "),
    RECORDS_FIELD(HardwareRecord, Asdp2, "ASDP2", "ASDP2: "),
    RECORDS_FIELD(HardwareRecord, Comments1, "COMMENTS 1", "COMMENTS: "),
    RECORDS_FIELD(HardwareRecord, Comments2, "COMMENTS 2", "COMMENTS: "),
    RECORDS_FIELD(HardwareRecord, Comments3, "COMMENTS 3", "COMMENTS: "),
    RECORDS_FIELD(HardwareRecord, RecordMark, "RECORD MARK", ""),
}};
// RecordStatus has no entry in the table, so the span starts at 4; the 24 strings take 515 bytes
// and end at 519. A new member needs its entry at the same place in the table.
static_assert(CoversRecord(kHardwareFields, 4, kHardwareRecordSize));

}  // namespace records
