// The change journals mirrored into one table, only where a database has a
// journal (a data set without one leaves the server's tables as they were):
//
//   qel_history  site text, db text ("software", "hardware"), entry bigint,
//                at timestamptz, user_name text, host text, program text,
//                action text, code text, slot integer, field text, old text,
//                new text; one row per changed field (field '' for an entry
//                that changed none); key (site, db, entry, field)
//
// Entries are only ever added: a sync sends the entries after the last one
// the server holds for the site and database.
#pragma once

#include <string>

#include "mirror/PgSession.h"

namespace mirror {

// Inside the sync's transaction: creates the table when it is not there and
// sends the new entries of each journaled database here. Returns the
// number of entries sent; -1 when no database here is journaled.
long MirrorHistory(PgSession& session, const std::string& site);

}  // namespace mirror
