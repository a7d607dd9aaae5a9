// Each entry program names its record's fields through its database's field
// table: the form, the checks and the listing columns use the table's
// fields, the three find prompts lie in the boxes of the index fields, and
// every field of the table but the record mark and the category code is on
// the form exactly once.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "entry/EntryConfig.h"
#include "hardware_db/HardwareConfig.h"
#include "records/AddChecks.h"
#include "records/DatabaseLayout.h"
#include "software_db/SoftwareConfig.h"

namespace {

bool SameField(const records::Field& a, const records::Field& b) {
  return a.Offset == b.Offset && a.MaxLength == b.MaxLength && a.Name == b.Name &&
         a.Label == b.Label;
}

bool InTable(const records::DatabaseLayout& layout, const records::Field& field) {
  for (const records::Field& f : layout.Fields) {
    if (SameField(f, field)) return true;
  }
  return false;
}

TEST(ConfigLayoutTest, ConfigNamesItsFieldsThroughItsDatabasesTable) {
  for (const entry::EntryConfig* config : {&software_db::SoftwareConfig(), &hardware_db::HardwareConfig()}) {
    ASSERT_NE(config->Layout, nullptr);
    const records::DatabaseLayout& layout = *config->Layout;
    SCOPED_TRACE(layout.DataFileName);
    std::map<std::string_view, int> onForm;
    for (const entry::FormField& field : config->Form) {
      EXPECT_TRUE(InTable(layout, field.Field)) << field.Field.Name;
      EXPECT_FALSE(field.Label().empty()) << field.Field.Name;
      ++onForm[field.Field.Name];
    }
    for (const records::Field& field : layout.Fields) {
      const bool shown = !field.Label.empty();
      EXPECT_EQ(onForm[field.Name], shown ? 1 : 0) << field.Name;
    }
    for (const records::AddCheck& check : layout.AddChecks) {
      EXPECT_TRUE(InTable(layout, check.Checked)) << check.Message;
    }
    for (const auto* columns : {&config->ScreenColumns, &config->PrinterColumns}) {
      for (const entry::ListColumn& column : *columns) {
        EXPECT_TRUE(InTable(layout, column.Field)) << column.Field.Name;
      }
    }
    const auto& form = config->Form;
    EXPECT_TRUE(SameField(form.at(config->CodePromptField).Field, layout.CodeIndex().KeyField));
    EXPECT_TRUE(SameField(form.at(config->AsdpPromptField).Field, layout.AsdpIndex().KeyField));
    EXPECT_TRUE(SameField(form.at(config->DeptPromptField).Field, layout.NameIndex().KeyField));
  }
}

}  // namespace
