/*
 * Builds in memory the records that the printout tests write to disk as their hardware and
 * software databases. Each function returns its slots in file order, every record paired with a
 * flag that is true for a deleted slot. Most records start from the fixture's Hardware() or
 * Software() and then get the fields that matter to them, while the full-length ones start empty
 * and are filled through FullLength(). The expected report files, the column positions, the page
 * counts and the record counts on the screens all rest on these values, so a change here has to be
 * carried into those tests.
 */
#include "tests/printout/SampleData.h"

namespace printout_test {

std::string FullLength(const std::string& label, int length) {
  // A label longer than the field is cut to fit.
  std::string text = label.substr(0, static_cast<std::size_t>(length));
  while (static_cast<int>(text.size()) < length) {
    // size() + 1 is the 1-based position of the character being added, and its last digit is
    // written: "DEPT" at length 15 goes on with 5 for position 5, has 0 at position 10 and ends as
    // "DEPT56789012345".
    text += static_cast<char>('0' + (text.size() + 1) % 10);
  }
  return text;
}

std::vector<Slot<records::HardwareRecord>> SampleHardware() {
  using records::HardwareRecord;
  // The column test finds this record in the dedicated listing by "Finance" and "PP-1001", so the
  // lower-case "yes" below has to count as dedicated.
  HardwareRecord ordinary = Hardware("Finance", "Audit");
  ordinary.PlantPropertyNumber.assign("PP-1001");
  ordinary.AsdpNumber.assign("A-77");
  ordinary.TodaysDate.assign("12/22/26");
  ordinary.DateReceived.assign("01/02/90");
  ordinary.Jon.assign("J-55");
  ordinary.DedicatedSystem.assign("yes");
  ordinary.Item.assign("Laser printer");
  ordinary.Manufacturer.assign("Acme");
  ordinary.Model.assign("LX-9");
  ordinary.SerialNumber.assign("SN123");
  ordinary.TotalCost.assign("1200.00");
  ordinary.BuildingNumber.assign("B12");
  ordinary.RoomNumber.assign("R4");
  ordinary.PrimaryUser.assign("J. Smith");
  ordinary.MaintenanceContract.assign("NO");
  ordinary.LifeCycleDate.assign("1995");
  ordinary.Asdp1.assign("X1");
  ordinary.Asdp2.assign("X2");
  // The second comment is not set here and stays as Hardware() left it, between two that have
  // text.
  ordinary.Comments1.assign("Line one");
  ordinary.Comments3.assign("Line three");

  // Department, division and dedicated flag would all select this record, so only its deleted flag
  // can keep it out of those listings.
  HardwareRecord gone = Hardware("FINANCE", "AUDIT");
  gone.PlantPropertyNumber.assign("DELETED");
  gone.DedicatedSystem.assign("YES");

  // Starts from an empty record, not from Hardware(), so the mark has to be set here as well. Each
  // field has its own label, which shows when two fields of the same length are swapped, as with
  // "ASDPONE" and "ASDPTWO".
  HardwareRecord full{};
  full.PlantPropertyNumber.assign(FullLength("PLANT", 20));
  full.AsdpNumber.assign(FullLength("ASDP", 15));
  full.Dept.assign(FullLength("DEPT", 15));
  full.Division.assign(FullLength("DIV", 15));
  full.TodaysDate.assign(FullLength("TODAY", 11));
  full.DateReceived.assign(FullLength("RECVD", 11));
  full.Jon.assign(FullLength("JON", 15));
  full.DedicatedSystem.assign("YES");
  full.Item.assign(FullLength("ITEM", 55));
  full.Manufacturer.assign(FullLength("MAKER", 20));
  full.Model.assign(FullLength("MODEL", 15));
  full.SerialNumber.assign(FullLength("SERIAL", 25));
  full.TotalCost.assign(FullLength("COST", 10));
  full.BuildingNumber.assign(FullLength("B", 5));
  full.RoomNumber.assign(FullLength("R", 5));
  full.PrimaryUser.assign(FullLength("USER", 45));
  full.MaintenanceContract.assign("YES");
  full.LifeCycleDate.assign(FullLength("LC", 6));
  full.Asdp1.assign(FullLength("ASDPONE", 15));
  full.Asdp2.assign(FullLength("ASDPTWO", 15));
  full.Comments1.assign(FullLength("COMMENTONE", 55));
  full.Comments2.assign(FullLength("COMMENTTWO", 55));
  full.Comments3.assign(FullLength("COMMENTTHREE", 55));
  full.RecordMark.assign("H ");

  // Matches the filters by department, division and dedicated flag, so the mark is what sets it
  // apart.
  HardwareRecord otherMark = Hardware("FINANCE", "AUDIT");
  otherMark.PlantPropertyNumber.assign("PP-OTHER-MARK");
  otherMark.DedicatedSystem.assign("Yes");
  otherMark.RecordMark.assign("X ");

  HardwareRecord trailing = Hardware("finance ", "audit ");
  trailing.PlantPropertyNumber.assign("PP-TRAILING");
  trailing.DedicatedSystem.assign("Y");

  // The ordinary record has to stay first: the printer failure test takes element 0 and repeats it
  // 200 times. Four slots in use out of five are what the main menu and the progress window are
  // checked for.
  return {{ordinary, false}, {gone, true}, {full, false}, {otherMark, false}, {trailing, false}};
}

std::vector<Slot<records::SoftwareRecord>> SampleSoftware() {
  using records::SoftwareRecord;
  SoftwareRecord ordinary = Software("Finance", "Audit", "1");
  ordinary.TodaysDate.assign("12/22/26");
  ordinary.DateReceived.assign("03/04/91");
  ordinary.DeptSerNum.assign("DSN-1");
  ordinary.AsdpNumber.assign("A-88");
  ordinary.Jon.assign("J-66");
  ordinary.Category.assign("WORD");
  ordinary.Manufacturer.assign("Micro");
  ordinary.SoftwareTitle.assign("Writer");
  ordinary.VersionNumber.assign("5.1");
  ordinary.SerialNumber.assign("S-9");
  ordinary.TotalCost.assign("495.00");
  ordinary.BuildingNumber.assign("B7");
  ordinary.RoomNumber.assign("R100");
  ordinary.PrimaryUser.assign("A. Jones");
  ordinary.RegSubmitted.assign("YES");
  ordinary.CpuSerialNumber.assign("CPU-1");
  ordinary.CpuAsdpNumber.assign("CA-1");
  ordinary.SysReqmts1.assign("640K");

  // Code "2" is also the code of the full-length record, so a listing of that category meets both
  // a deleted and a live slot.
  SoftwareRecord gone = Software("FINANCE", "AUDIT", "2");
  gone.SoftwareTitle.assign("DELETED");

  SoftwareRecord full{};
  full.TodaysDate.assign(FullLength("TODAY", 11));
  full.DateReceived.assign(FullLength("RECVD", 11));
  full.DeptSerNum.assign(FullLength("DSN", 20));
  full.AsdpNumber.assign(FullLength("ASDP", 15));
  full.Dept.assign(FullLength("DEPT", 15));
  full.Division.assign(FullLength("DIV", 15));
  full.Jon.assign(FullLength("JON", 15));
  full.Category.assign(FullLength("CAT", 10));
  full.Manufacturer.assign(FullLength("MAKER", 20));
  full.SoftwareTitle.assign(FullLength("TITLE", 20));
  full.VersionNumber.assign(FullLength("VER", 15));
  full.SerialNumber.assign(FullLength("SERIAL", 25));
  full.TotalCost.assign(FullLength("COST", 10));
  full.BuildingNumber.assign(FullLength("B", 5));
  full.RoomNumber.assign(FullLength("R", 5));
  full.PrimaryUser.assign(FullLength("USER", 45));
  full.RegSubmitted.assign("DONE");
  full.CpuSerialNumber.assign(FullLength("CPUSERIAL", 25));
  full.CpuAsdpNumber.assign(FullLength("CPUASDP", 15));
  full.SysReqmts1.assign(FullLength("REQONE", 55));
  full.SysReqmts2.assign(FullLength("REQTWO", 55));
  full.SysReqmts3.assign(FullLength("REQTHREE", 55));
  // The mark is in lower case, yet the column test expects this record in the department, division
  // and category listings.
  full.RecordMark.assign("s ");
  full.CategoryCode.assign("2");

  // Departs from the ordinary record in two ways at once, the mark and the blank before the
  // category digit.
  SoftwareRecord otherMark = Software("FINANCE", "AUDIT", " 2");
  otherMark.SoftwareTitle.assign("OTHER MARK");
  otherMark.RecordMark.assign("H ");

  SoftwareRecord trailing = Software("finance ", "audit ", "x");
  trailing.SoftwareTitle.assign("TRAILING");

  // Department and division are ordinary here; only the category code is empty.
  SoftwareRecord noCode = Software("Finance", "Audit", "");
  noCode.SoftwareTitle.assign("NO CODE");

  // Five of the six slots are in use, the number the menus show; the progress window counts the
  // deleted one too and ends at 6.
  return {{ordinary, false}, {gone, true},      {full, false},
          {otherMark, false}, {trailing, false}, {noCode, false}};
}

}  // namespace printout_test
