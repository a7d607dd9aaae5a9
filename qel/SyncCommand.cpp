// qel sync: mirrors the data set into a PostgreSQL database (Mirror.h), for
// a head office that queries every site's records in one place. Only reads
// the data set.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "qel/Commands.h"
#include "platform/Cp437Text.h"
#include "tools/DataSetFiles.h"
#include "mirror/Mirror.h"
#include "database/ReadPass.h"
#include "records/ConfigRecord.h"

namespace qel {

namespace {

constexpr const char* kName = "qel sync";

// WaitSeconds is how long to wait for another sync into the same database; 0 means not at all.
struct SyncOptions {
  std::string To;
  std::string Site;
  bool DryRun = false;
  int WaitSeconds = 600;
};

// Strips spaces at both ends and keeps those inside: "  North Yard " becomes "North Yard". For a
// text of spaces only, the first erase removes everything and the second finds npos, which plus 1
// wraps to 0, so the result is empty.
std::string Trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The site's name from QEL.CFG; empty when there is none.
std::string ConfiguredSite() {
  records::ConfigRecord config;
  if (!records::ConfigFilePresent() || records::ReadConfigRecord(config) != 0) return "";
  return Trimmed(platform::Cp437ToUtf8(config.SiteName));
}

// This data set as the server remembers it: the host and the directory.
std::string DataSetIdentity() {
  // The buffer is zeroed and its last byte kept from gethostname, so the name is terminated even
  // when it is cut short or the call fails.
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host - 1);
  // Given a null buffer, realpath allocates the result, which is freed below; freeing null after a
  // failure does nothing. The current directory is the data set's, and "." stands in when it
  // cannot be resolved.
  char* path = realpath(".", nullptr);
  std::string identity = std::string(host) + ":" + (path ? path : ".");
  std::free(path);
  return identity;
}

// Prints one block per table, then the history, a change of data set, and a closing line. The same
// sentences serve a dry run: with verb set to "would be ", "3 added" reads "3 would be added".
void Report(const mirror::SyncOutcome& outcome, const mirror::SyncRequest& request) {
  const char* verb = request.DryRun ? "would be " : "";
  for (const mirror::TableChanges& table : outcome.Tables) {
    const std::string& title = table.Table->Database->Title;
    // A database absent from this directory does not count as emptied: its rows on the server
    // stay.
    if (!table.Present) {
      std::cout << "No " << title << " here (" << table.Table->Database->DataFileName << "): the rows of "
                << table.Table->Name << " for this site are left as they are\n";
      continue;
    }
    std::cout << table.Table->Name << ": " << table.Records << " records; ";
    if (table.Total() == 0) {
      std::cout << "nothing to change";
      // Fingerprints can be recorded even when no row differs, so they are mentioned beside
      // "nothing to change".
      if (table.Fingerprinted > 0) {
        std::cout << " (fingerprints " << (request.DryRun ? "would be " : "") << "recorded for "
                  << table.Fingerprinted << " rows)";
      }
      std::cout << "\n";
    } else {
      std::cout << table.Added << " " << verb << "added, " << table.Changed << " " << verb << "changed, "
                << table.Removed << " " << verb << "removed\n";
    }
    for (const mirror::RowChange& row : table.Rows) std::cout << "  " << row.What << " " << row.Code << "\n";
  }
  if (outcome.HistoryEntries == 0) std::cout << "qel_history: no new journal entries\n";
  // Tested apart from zero rather than with an else, so a negative count prints neither line.
  if (outcome.HistoryEntries > 0) {
    std::cout << "qel_history: " << outcome.HistoryEntries << " journal entries " << verb << "added\n";
  }
  if (!outcome.PreviousDataSet.empty()) {
    std::cout << "The site " << request.Site << " " << (request.DryRun ? "would now be" : "is now")
              << " synced from this data set (before: " << outcome.PreviousDataSet << ")\n";
  }
  // In a dry run Changed() stands for what a sync would change, so this test comes first: a dry
  // run that finds no difference says so instead of the dry run line.
  if (!outcome.Changed()) {
    std::cout << "Nothing changed: the server already holds site " << request.Site << " as this data set has it\n";
  } else if (request.DryRun) {
    std::cout << "Dry run: nothing was changed on the server\n";
  } else {
    std::cout << "Synced site " << request.Site << "\n";
  }
}

// Settles the site name and checks for data before connecting, so a mistake on this side is
// reported without touching the server. The exit code is kDone for changes, made or only found by
// a dry run, and kNothing when the server already matches.
int RunSync(const SyncOptions& options) {
  if (tools::RefuseWhileReplacing(kName) || tools::RefuseNonFiles(kName)) return kRefused;
  mirror::SyncRequest request;
  request.DryRun = options.DryRun;
  request.Wait = std::chrono::seconds(options.WaitSeconds);
  // Sync needs to know whether the name was typed or came from QEL.CFG, because only a typed one
  // may take over a name that another data set used.
  request.SiteGiven = !options.Site.empty();
  request.Site = request.SiteGiven ? options.Site : ConfiguredSite();
  if (request.Site.empty()) {
    std::cerr << kName << ": no site name: QEL.CFG is missing or names no site; give --site NAME\n";
    return kRefused;
  }
  bool any = false;
  // One database is enough to go on; Report says which one is absent.
  for (const records::DatabaseLayout* db : tools::Databases()) any = any || database::DatabasePresent(*db);
  if (!any) {
    std::cerr << kName << ": there is no data set here (no " << records::SoftwareLayout().DataFileName << " and no "
              << records::HardwareLayout().DataFileName << ")\n";
    return kRefused;
  }
  request.DataSet = DataSetIdentity();

  mirror::PgSession session;
  std::string message;
  const mirror::ConnectFailure failure = session.Connect(options.To, message);
  if (failure != mirror::ConnectFailure::kNone) {
    std::cerr << kName << ": " << message << "\n";
    // A connection string that cannot be used is a mistake on the command line; other connection
    // failures count as a refusal.
    return failure == mirror::ConnectFailure::kBadString ? kUsage : kRefused;
  }
  // Set up once there is a connection and before the sync begins, so that a termination signal
  // during the sync is covered.
  session.CancelOnTermination();
  // Each handler prints its reason and falls through to the kRefused at the end. Exceptions of
  // other types pass on to the caller.
  try {
    const mirror::SyncOutcome outcome = Sync(session, request, std::cerr);
    Report(outcome, request);
    return outcome.Changed() ? kDone : kNothing;
  } catch (const mirror::SiteConflict& e) {
    std::cerr << kName << ": refused: " << e.what() << "; nothing was changed\n";
  } catch (const mirror::SchemaConflict& e) {
    std::cerr << kName << ": refused: " << e.what() << "; nothing was changed\n";
  } catch (const mirror::SyncBusy& e) {
    std::cerr << kName << ": " << e.what() << "; nothing was changed\n";
  } catch (const mirror::PgError& e) {
    // When the connection breaks during the commit, the client cannot tell whether the commit took
    // effect, so this message names both outcomes instead of claiming that nothing was changed.
    if (e.ConnectionLost) {
      std::cerr << kName << ": the connection to the server was lost (" << e.what()
                << "); the server keeps the tables as they were before this sync or, when the loss came "
                   "with the commit, as this sync left them: never a mix; sync again\n";
    } else {
      std::cerr << kName << ": the server refused the sync: " << e.what() << "; nothing was changed\n";
    }
  }
  return kRefused;
}

}  // namespace

// The options are shared with the returned runner, since CLI11 writes into them only after this
// function has returned.
Runner SetupSync(CLI::App& app) {
  auto options = std::make_shared<SyncOptions>();
  app.add_option("--to", options->To,
                 "The PostgreSQL database: a libpq connection string or postgresql:// URI, without a password "
                 "(default: the PG... environment variables and the service file; passwords from ~/.pgpass)")
      ->option_text("CONNSTRING");
  app.add_option("--site", options->Site,
                 "The site's name on the server (default: the one in QEL.CFG); given, it may take over a name "
                 "another data set used")
      ->option_text("NAME");
  app.add_flag("--dry-run", options->DryRun, "Say what a sync would change, and change nothing");
  app.add_option("--wait", options->WaitSeconds,
                 "How long to wait for another sync into the same database to finish before giving up "
                 "(default: 600; 0: not at all)")
      ->option_text("SECONDS")
      ->check(CLI::NonNegativeNumber);
  return [options] { return RunSync(*options); };
}

}  // namespace qel
