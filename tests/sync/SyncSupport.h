// What the qel sync tests share: data sets with dates, costs and every code
// page 437 character, the real qel run against a test's own server, the
// mirror read back field by field, and a fingerprint of every qel table that
// changes when anything in them is written.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "mirror/PgSession.h"
#include "records/DatabaseLayout.h"
#include "tests/e2e/Harness.h"
#include "tests/safety/Fixture.h"

namespace synctest {

// `count` records with codes C0000..., every `deleteEvery`-th slot deleted,
// the date and cost fields typed in the ways sites type them (some that read
// as no date or amount), then `full` records whose every field runs through
// the code page 437 characters 1..255.
safety::Slots SiteRecords(const records::DatabaseLayout& db, int count, int deleteEvery, int full);

// A data set directory with QEL.CFG naming `site` and both databases.
std::string MakeSite(const std::string& site, int software, int hardware);

// The real qel sync, in `dir`, to `conninfo`, with `extra` arguments after.
e2e::RunResult Sync(const std::string& dir, const std::string& conninfo, std::vector<std::string> extra = {});

// The same started without waiting for it, its standard error to `errFile`.
pid_t StartSync(const std::string& dir, const std::string& conninfo, const std::string& errFile,
                std::vector<std::string> extra = {});

// Waits (two minutes at most) until a session of qel sync is in the state
// `condition` (SQL on pg_stat_activity) says, or with `gone` until there is
// no such session; false when it never came to that.
bool WaitForSync(mirror::PgSession& session, const std::string& condition, bool gone = false);

// A session on the test's server; fails the test when it cannot connect.
void Connect(mirror::PgSession& session, const std::string& conninfo);

// Expects the server's rows of `site` to be the records in use of the data
// set in `dir`, column by column: each field's text as UTF-8, each typed
// column the date or amount the text reads as (or NULL).
void ExpectMirrors(mirror::PgSession& session, const std::string& site, const std::string& dir);

// Every qel table there is (and no other table of the database), its row
// count and a digest of its rows with their row versions: equal before and
// after only when nothing was written. With `leaveOut`, the rows of that
// site are not counted: what it wrote since does not show.
std::string Fingerprint(mirror::PgSession& session, const std::string& leaveOut = "");

}  // namespace synctest
