// Each entry program's configuration and the layout through which recovery
// and qelcheck see the same database must describe the same files and keys:
// a difference would make recovery check one set of files while the program
// writes another.
#include <gtest/gtest.h>

#include "entry/EntryConfig.h"
#include "hardware_db/HardwareConfig.h"
#include "records/DatabaseLayout.h"
#include "software_db/SoftwareConfig.h"

namespace {

TEST(ConfigLayoutTest, EntryConfigAndSafetyLayoutDescribeTheSameDatabase) {
  for (const entry::EntryConfig* config : {&software::SoftwareConfig(), &hardware::HardwareConfig()}) {
    SCOPED_TRACE(config->DataFileName);
    ASSERT_NE(config->Safety, nullptr);
    const records::DatabaseLayout& layout = *config->Safety;
    EXPECT_EQ(layout.DataFileName, config->DataFileName);
    EXPECT_EQ(layout.RecordSize, config->RecordSize);
    const struct {
      const std::string& name;
      entry::FieldRef field;
    } indexes[] = {{config->CodeIndexName, config->CodeField},
                   {config->NameIndexName, config->DeptField},
                   {config->AsdpIndexName, config->AsdpField}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(layout.Indexes[i].FileName, indexes[i].name);
      EXPECT_EQ(layout.Indexes[i].KeyField.Offset, indexes[i].field.Offset);
      EXPECT_EQ(layout.Indexes[i].KeyField.MaxLength, indexes[i].field.MaxLength);
    }
  }
}

}  // namespace
