// The field tables as the data tools rely on them: one name per field, and
// every field a layout names taken from its own table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "records/DatabaseLayout.h"

namespace records {
namespace {

bool InTable(FieldTable table, const Field& field) {
  for (const Field& f : table) {
    if (f.Offset == field.Offset && f.MaxLength == field.MaxLength && f.Name == field.Name) return true;
  }
  return false;
}

TEST(FieldTable, NamesAreUniqueAndLayoutFieldsComeFromTheTable) {
  for (const DatabaseLayout* layout : {&SoftwareLayout(), &HardwareLayout()}) {
    SCOPED_TRACE(layout->Title);
    std::set<std::string_view> names;
    for (const Field& field : layout->Fields) {
      EXPECT_TRUE(names.insert(field.Name).second) << field.Name;
    }
    EXPECT_EQ(layout->Fields.size(), 24u);
    EXPECT_TRUE(InTable(layout->Fields, layout->MarkField));
    EXPECT_EQ(layout->MarkField.Name, "RECORD MARK");
    for (const IndexLayout& index : layout->Indexes) {
      EXPECT_TRUE(InTable(layout->Fields, index.KeyField)) << index.FileName;
    }
  }
  EXPECT_EQ(SoftwareLayout().CodeIndex().KeyField.Name, "DEPT SER NUM");
  EXPECT_EQ(HardwareLayout().CodeIndex().KeyField.Name, "PLANT PROPERTY NUMBER");
  EXPECT_EQ(SoftwareLayout().NameIndex().KeyField.Offset, 65);
  EXPECT_EQ(HardwareLayout().AsdpIndex().KeyField.Offset, 25);
}

}  // namespace
}  // namespace records
