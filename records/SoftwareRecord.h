// The software record: 498 bytes in qelS.DAT, written by software_db and read
// by printout, the recovery and the data tools.
//
//   OFFSET  SIZE  FIELD (form label)        FORM INDEX
//        0     4  RecordStatus (in-use marker, 0 in use)
//        4    12  TODAYS DATE                0
//       16    12  DATE RECEIVED              1
//       28    21  DEPT SER NUM               2
//       49    16  ASDP NUMBER                3
//       65    16  DEPT                       4
//       81    16  DIVISION                   5
//       97    16  JON                        6
//      113    11  CATEGORY                   7
//      124    21  MANUFACTURER               8
//      145    21  SOFTWARE TITLE             9
//      166    16  VERSION NUMBER            10
//      182    26  SERIAL NUMBER             11
//      208    11  TOTAL COST                12
//      219     6  BUILDING NUMBER           13
//      225     6  ROOM NUMBER               14
//      231    46  PRIMARY USER              15
//      277     5  REG SUBMITTED             16
//      282    26  CPU SERIAL NUMBER         18
//      308    16  CPU ASDP NUMBER           17
//      324    56  SYS REQMTS 1              19
//      380    56  SYS REQMTS 2              20
//      436    56  SYS REQMTS 3              21
//      492     3  RecordMark ("S ")
//      495     3  CategoryCode ("1".."8" or empty)
#pragma once

#include <cstddef>
#include <cstdint>

#include <array>

#include "records/Field.h"
#include "records/LengthString.h"

namespace records {

#pragma pack(push, 1)
struct SoftwareRecord {
  std::int32_t RecordStatus;
  LengthString<11> TodaysDate;
  LengthString<11> DateReceived;
  LengthString<20> DeptSerNum;
  LengthString<15> AsdpNumber;
  LengthString<15> Dept;
  LengthString<15> Division;
  LengthString<15> Jon;
  LengthString<10> Category;
  LengthString<20> Manufacturer;
  LengthString<20> SoftwareTitle;
  LengthString<15> VersionNumber;
  LengthString<25> SerialNumber;
  LengthString<10> TotalCost;
  LengthString<5> BuildingNumber;
  LengthString<5> RoomNumber;
  LengthString<45> PrimaryUser;
  LengthString<4> RegSubmitted;
  LengthString<25> CpuSerialNumber;
  LengthString<15> CpuAsdpNumber;
  LengthString<55> SysReqmts1;
  LengthString<55> SysReqmts2;
  LengthString<55> SysReqmts3;
  LengthString<2> RecordMark;
  LengthString<2> CategoryCode;
};
#pragma pack(pop)

static_assert(sizeof(SoftwareRecord) == 498);
static_assert(offsetof(SoftwareRecord, DeptSerNum) == 28);
static_assert(offsetof(SoftwareRecord, CpuSerialNumber) == 282);
static_assert(offsetof(SoftwareRecord, CpuAsdpNumber) == 308);
static_assert(offsetof(SoftwareRecord, RecordMark) == 492);
static_assert(offsetof(SoftwareRecord, CategoryCode) == 495);

constexpr int kSoftwareRecordSize = 498;

// The software record's text fields in record order.
inline constexpr std::array<Field, 24> kSoftwareFields = {{
    RECORDS_FIELD(SoftwareRecord, TodaysDate, "TODAYS DATE", "TODAYS DATE: "),
    RECORDS_FIELD(SoftwareRecord, DateReceived, "DATE RECEIVED", "DATE RECEIVED: "),
    RECORDS_FIELD(SoftwareRecord, DeptSerNum, "DEPT SER NUM", "DEPT SER NUM: "),
    RECORDS_FIELD(SoftwareRecord, AsdpNumber, "ASDP NUMBER", "ASDP NUMBER: "),
    RECORDS_FIELD(SoftwareRecord, Dept, "DEPT", "DEPT: "),
    RECORDS_FIELD(SoftwareRecord, Division, "DIVISION", "DIVISION: "),
    RECORDS_FIELD(SoftwareRecord, Jon, "JON", "JON: "),
    RECORDS_FIELD(SoftwareRecord, Category, "CATEGORY", "CATEGORY: "),
    RECORDS_FIELD(SoftwareRecord, Manufacturer, "MANUFACTURER", "MANUFACTURER: "),
    RECORDS_FIELD(SoftwareRecord, SoftwareTitle, "SOFTWARE TITLE", "SOFTWARE TITLE: "),
    RECORDS_FIELD(SoftwareRecord, VersionNumber, "VERSION NUMBER", "VERSION NUMBER:  "),
    RECORDS_FIELD(SoftwareRecord, SerialNumber, "SERIAL NUMBER", "SERIAL NUMBER: "),
    RECORDS_FIELD(SoftwareRecord, TotalCost, "TOTAL COST", "TOTAL COST: $"),
    RECORDS_FIELD(SoftwareRecord, BuildingNumber, "BUILDING NUMBER", "BUILDING NUMBER: "),
    RECORDS_FIELD(SoftwareRecord, RoomNumber, "ROOM NUMBER", "ROOM NUMBER: "),
    RECORDS_FIELD(SoftwareRecord, PrimaryUser, "PRIMARY USER", "PRIMARY USER: "),
    RECORDS_FIELD(SoftwareRecord, RegSubmitted, "REG SUBMITTED", "REG SUBMITTED: "),
    RECORDS_FIELD(SoftwareRecord, CpuSerialNumber, "CPU SERIAL NUMBER", "CPU SERIAL NUMBER: "),
    RECORDS_FIELD(SoftwareRecord, CpuAsdpNumber, "CPU ASDP NUMBER", "CPU ASDP NUMBER: "),
    RECORDS_FIELD(SoftwareRecord, SysReqmts1, "SYS REQMTS 1", "SYS REQMTS: "),
    RECORDS_FIELD(SoftwareRecord, SysReqmts2, "SYS REQMTS 2", "SYS REQMTS: "),
    RECORDS_FIELD(SoftwareRecord, SysReqmts3, "SYS REQMTS 3", "SYS REQMTS: "),
    RECORDS_FIELD(SoftwareRecord, RecordMark, "RECORD MARK", ""),
    RECORDS_FIELD(SoftwareRecord, CategoryCode, "CATEGORY CODE", ""),
}};
static_assert(CoversRecord(kSoftwareFields, 4, kSoftwareRecordSize));

}  // namespace records
