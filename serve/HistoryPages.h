// What the web view shows of the change journals (journal/): a record's
// history on its page, and the recent changes of both databases. Nothing
// where a database has no journal.
#pragma once

#include <string>

#include "records/DatabaseLayout.h"
#include "serve/Pages.h"

namespace serve {

// The history section of the record page of `codeUtf8`: its entries,
// oldest first, each changed field with its old and new text. Empty when
// the database has no journal.
std::string HistorySectionHtml(const records::DatabaseLayout& db, const std::string& codeUtf8);

// The last kRecentChanges entries of both journals, newest first.
constexpr int kRecentChanges = 200;
Reply RecentChangesPage();

}  // namespace serve
