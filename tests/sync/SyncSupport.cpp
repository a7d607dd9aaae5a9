/*
 * Builds data sets on disk, runs the real qel sync on them and checks what reached the PostgreSQL
 * server. The records written by the site builder are later read back from the same directory and
 * compared with the server's rows, so the directory must stay unchanged between a sync and its
 * check. A sync either runs to its end or is started as a child process, which a test then watches
 * through a second session by its application name.
 */
#include "tests/sync/SyncSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "mirror/MirrorTables.h"
#include "tools/RecordText.h"
#include "records/FieldValues.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelData.h"

namespace synctest {

// Dates change with each slot and costs with every fifth, so 25 slots in a row pair each date with
// each cost. Slot 7, for example, gets kDates[2], "2031", and kCosts[1], "99". Deleted slots are
// counted too, so a slot's texts do not depend on which others are deleted.
safety::Slots SiteRecords(const records::DatabaseLayout& db, int count, int deleteEvery, int full) {
  static const char* kDates[] = {"7-MAR-1994", "12/31/1999", "2031", "SOON", ""};
  static const char* kCosts[] = {"$1,234.50", "99", "N/A", "12.345", ""};
  safety::Slots slots = safety::SampleSlots(db, count, deleteEvery);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    for (const records::Field& field : db.Fields) {
      const records::ValueKind kind = records::KindOf(field);
      if (kind == records::ValueKind::kDate) records::SetFieldText(slots[i]->data(), field, kDates[i % 5]);
      if (kind == records::ValueKind::kCost) records::SetFieldText(slots[i]->data(), field, kCosts[(i / 5) % 5]);
    }
  }
  // Added after the loop, which would otherwise overwrite their date and cost fields.
  for (auto& record : qeltest::FullRecords(db, full)) slots.push_back(record);
  return slots;
}

std::string MakeSite(const std::string& site, int software, int hardware) {
  const std::string dir = entry_test::MakeDataSetDirectory(site, 1);
  entry_test::InDirectory(dir, [&] {
    safety::WriteDatabase(records::SoftwareLayout(), SiteRecords(records::SoftwareLayout(), software, 7, 20));
    safety::WriteDatabase(records::HardwareLayout(), SiteRecords(records::HardwareLayout(), hardware, 5, 20));
  });
  return dir;
}

e2e::RunResult Sync(const std::string& dir, const std::string& conninfo, std::vector<std::string> extra) {
  std::vector<std::string> argv = {QEL_PATH, "sync", "--to", conninfo};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return e2e::RunWithoutTerminal(argv, dir);
}

// The caller must collect the returned child with waitpid.
pid_t StartSync(const std::string& dir, const std::string& conninfo, const std::string& errFile,
                std::vector<std::string> extra) {
  std::vector<std::string> argv = {QEL_PATH, "sync", "--to", conninfo};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const pid_t child = fork();
  if (child == 0) {
    // Opened before chdir, so a relative `errFile` is resolved against the test's directory, not
    // `dir`.
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    // _exit ends the child without running the exit handlers and buffered output it inherited from
    // the test process.
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execv(QEL_PATH, args.data());
    _exit(127);
  }
  return child;
}

// `condition` is pasted in behind AND, so an OR in it needs parentheses. The session must not be
// inside a transaction, where PostgreSQL would keep showing the same snapshot of pg_stat_activity.
bool WaitForSync(mirror::PgSession& session, const std::string& condition, bool gone) {
  for (int i = 0; i < 6000; ++i) {
    const bool there =
        session.Exec("SELECT 1 FROM pg_stat_activity WHERE application_name = 'qel sync' AND " + condition).Rows() > 0;
    if (there != gone) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The name is appended behind a space, so `conninfo` must be in keyword=value form, not a URI.
void Connect(mirror::PgSession& session, const std::string& conninfo) {
  std::string message;
  // Named apart from the syncs, which the tests watch by their name.
  ASSERT_EQ(session.Connect(conninfo + " application_name=qel-test", message), mirror::ConnectFailure::kNone)
      << message;
}

void ExpectMirrors(mirror::PgSession& session, const std::string& site, const std::string& dir) {
  for (const mirror::MirrorTable& table : mirror::MirrorTables()) {
    std::map<std::string, safety::Bytes> expected;
    for (auto& [slot, record] : safety::RecordsInUse(*table.Database, dir)) {
      // Keyed by code, since the rows below come in no fixed order. Of two records with the same
      // code, emplace keeps the first.
      expected.emplace(tools::FieldUtf8(record.data(), table.Database->CodeIndex().KeyField),
                       record);
    }
    std::string columns;
    for (const mirror::MirrorColumn& column : table.Columns) columns += (columns.empty() ? "" : ", ") + column.Name;
    mirror::PgResult rows = session.Exec("SELECT " + table.CodeColumn + ", " + columns + " FROM " + table.Name + " WHERE site = $1", {site});
    ASSERT_EQ(static_cast<std::size_t>(rows.Rows()), expected.size()) << table.Name << " of " << site;
    for (int row = 0; row < rows.Rows(); ++row) {
      const auto found = expected.find(rows.Text(row, 0));
      ASSERT_NE(found, expected.end()) << table.Name << ": no record " << rows.Text(row, 0);
      for (std::size_t c = 0; c < table.Columns.size(); ++c) {
        const mirror::MirrorColumn& column = table.Columns[c];
        const std::string_view text = records::FieldText(found->second.data(), *column.Field);
        // Column 0 of the result is the code, so the table's column c is found at c + 1.
        const int at = static_cast<int>(c) + 1;
        const std::string where = table.Name + "." + column.Name + " of " + rows.Text(row, 0);
        switch (column.Kind) {
          case records::ValueKind::kText:
            EXPECT_EQ(rows.Text(row, at), tools::FieldUtf8(found->second.data(), *column.Field)) << where;
            break;
          case records::ValueKind::kDate: {
            const auto date = records::DateValue(text);
            // NULL must appear exactly where the text reads as no date; the values are compared
            // only when both sides have one.
            EXPECT_EQ(rows.IsNull(row, at), !date) << where;
            if (date && !rows.IsNull(row, at)) {
              EXPECT_EQ(rows.Text(row, at), *date) << where;
            }
            break;
          }
          case records::ValueKind::kCost: {
            const auto cost = records::CostValue(text);
            EXPECT_EQ(rows.IsNull(row, at), !cost) << where;
            if (cost && !rows.IsNull(row, at)) {
              // Compared as numbers, because the server may write the same amount with other
              // decimals, such as 99 and 99.00.
              EXPECT_DOUBLE_EQ(std::strtod(rows.Text(row, at).c_str(), nullptr), std::strtod(cost->c_str(), nullptr))
                  << where;
            }
            break;
          }
        }
      }
    }
  }
}

std::string Fingerprint(mirror::PgSession& session, const std::string& leaveOut) {
  mirror::PgResult tables = session.Exec(
      "SELECT relname FROM pg_class WHERE relkind = 'r' AND relnamespace = 'public'::regnamespace ORDER BY relname");
  std::string print;
  for (int i = 0; i < tables.Rows(); ++i) {
    const std::string name = tables.Text(i, 0);
    // xmin is the transaction that wrote a row version, so even a rewrite with equal values
    // changes the digest. Sorting makes it independent of the order of rows on disk, and coalesce
    // gives an empty table a digest instead of NULL. Going through jsonb lets the filter work on a
    // table without a site column: the value is NULL there, and IS DISTINCT FROM keeps such rows
    // where <> would drop them.
    mirror::PgResult digest = session.Exec("SELECT count(*), md5(coalesce(string_agg(xmin::text || ':' || t::text, ',' "
                                        "ORDER BY t::text), '')) FROM " + name +
                                        " t WHERE to_jsonb(t) ->> 'site' IS DISTINCT FROM $1", {leaveOut});
    print += name + " " + digest.Text(0, 0) + " " + digest.Text(0, 1) + "\n";
  }
  return print;
}

}  // namespace synctest
