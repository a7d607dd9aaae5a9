// A label's QR code as a phone's camera reads it: qel labels --url with the
// server's own address, the QR codes read back from the PDF by zbarimg, and
// each address asked of the running qel serve, which must send the reader
// to the page of the record whose code is on the label.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/labels/LabelsFixture.h"
#include "tests/serve/ServeProcess.h"
#include "tests/support/TempDir.h"

namespace servetest {
namespace {

TEST(LabelAddress, EachQrCodeOfALabelSheetOpensItsRecordsPage) {
  // Codes with a slash, blanks and signs; the slots follow their order.
  const std::vector<std::string> codes = {"HQ/IT 0001", "PP-77", "A B/C+D"};
  const std::string dir = labels_test::MakeDataSet({"SW-1"}, codes);
  ServeProcess server(dir, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());

  const std::string pdf = test_support::MakeTempDirectory("labels") + "/labels.pdf";
  const e2e::RunResult run =
      labels_test::Labels(dir, {"--db", "hardware", "--all", "--barcode", "qr", "--url", base, "-o", pdf});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> addresses;
  for (const auto& page : labels_test::SymbolsOnPages(pdf)) {
    for (const std::string& symbol : page) {
      ASSERT_EQ(symbol.rfind("QR-Code:" + base + "/code/hardware/", 0), 0u) << symbol;
      addresses.push_back(symbol.substr(std::string("QR-Code:").size() + base.size()));
    }
  }
  ASSERT_EQ(addresses.size(), codes.size());
  // Each address opens the page of a record in use that shows one of the
  // codes, and no two addresses the same record.
  std::vector<std::string> shown;
  for (const std::string& address : addresses) {
    auto reply = server.Get(address);
    ASSERT_TRUE(reply) << address;
    EXPECT_EQ(reply->status, 302) << address;
    const std::string location = reply->get_header_value("Location");
    ASSERT_EQ(location.rfind("/record/hardware/", 0), 0u) << address << " -> " << location;
    auto page = server.Get(location);
    ASSERT_TRUE(page) << location;
    EXPECT_EQ(page->status, 200) << location;
    for (const std::string& code : codes) {
      if (page->body.find("<dd>" + code + "</dd>") != std::string::npos) shown.push_back(code);
    }
  }
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> all = codes;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(shown, all);
  test_support::RemoveDirectory(dir);
}

}  // namespace
}  // namespace servetest
