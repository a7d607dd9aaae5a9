// qel serve: the data set as a read-only web view (serve/), and --add-user
// for its user file.
#include <CLI/CLI.hpp>
#include <iostream>

#include "qel/Commands.h"
#include "tools/DataSetFiles.h"
#include "serve/Server.h"
#include "serve/Users.h"

namespace qel {

namespace {

struct ServeCommandOptions {
  std::string Listen = "127.0.0.1:8080";
  std::string UsersFile;
  std::string AddUser;
  // The help texts in SetupServe spell out these two defaults as plain numbers, so a changed
  // constant needs its text changed as well.
  int HeaderSeconds = serve::kHeaderSeconds;
  int LockoutSeconds = serve::kLockoutSeconds;
  bool NoAccessLog = false;
};

// Does one of two jobs: with --add-user it writes the user file and returns without starting a
// server, otherwise it turns the options into ServeOptions and stays in Serve until that returns.
int RunServe(const ServeCommandOptions& options) {
  if (!options.AddUser.empty()) {
    if (options.UsersFile.empty()) {
      std::cerr << "qel serve: --add-user needs --users FILE, the file to write\n";
      return kUsage;
    }
    if (!serve::ValidUserName(options.AddUser)) {
      std::cerr << "qel serve: a user name is 1 to 32 of A-Z a-z 0-9 . _ -\n";
      return kRefused;
    }
    std::string password, error;
    // The password is read first, and AddUser runs only if that succeeded; whichever step fails
    // leaves its reason in error.
    if (!serve::ReadNewPassword(password, error) ||
        !serve::AddUser(UserPath(options.UsersFile), options.AddUser, password, error)) {
      std::cerr << "qel serve: " << error << "\n";
      return kRefused;
    }
    std::cout << "User " << options.AddUser << " written to " << options.UsersFile << "\n";
    return kDone;
  }
  // Checked only after the --add-user branch, so a user can be added without the data set's files
  // being looked at.
  if (tools::RefuseNonFiles("qel serve")) return kRefused;
  serve::ServeOptions serveOptions;
  if (!serve::ParseListen(options.Listen, serveOptions.Host, serveOptions.Port)) {
    std::cerr << "qel serve: --listen takes ADDR:PORT ([ADDR]:PORT for IPv6), not " << options.Listen << "\n";
    return kUsage;
  }
  // The command runs in the directory of -C, but a relative FILE is meant from where qel was
  // started: started in /home/a, "users" becomes /home/a/users. Left empty, it means no user file
  // was given.
  if (!options.UsersFile.empty()) serveOptions.UsersFile = UserPath(options.UsersFile);
  serveOptions.HeaderSeconds = options.HeaderSeconds;
  serveOptions.LockoutSeconds = options.LockoutSeconds;
  serveOptions.AccessLog = !options.NoAccessLog;
  return serve::Serve(serveOptions) ? kDone : kRefused;
}

}  // namespace

// The options live in a shared pointer because CLI11 fills them after this function has returned;
// the returned runner holds a copy of the pointer and keeps them alive until it is called.
Runner SetupServe(CLI::App& app) {
  auto options = std::make_shared<ServeCommandOptions>();
  app.add_option("--listen", options->Listen,
                 "The address and port to serve on (default 127.0.0.1:8080; port 0: a free one). "
                 "Other than 127.0.0.1 or [::1] it needs --users")
      ->option_text("ADDR:PORT");
  app.add_option("--users", options->UsersFile,
                 "The user file: every request needs the login of one of its users")
      ->option_text("FILE");
  app.add_option("--header-timeout", options->HeaderSeconds,
                 "Seconds a request's head may take to arrive, from the connection's start or the "
                 "previous answer (default 10); a later one is cut off")
      ->option_text("SECONDS")
      ->check(CLI::Range(1, 3600));
  app.add_option("--login-lockout", options->LockoutSeconds,
                 "Seconds an address is refused (429) after 5 failed logins within 10 minutes (default 60)")
      ->option_text("SECONDS")
      ->check(CLI::Range(1, 86400));
  app.add_flag("--no-access-log", options->NoAccessLog,
               "Log no line per request on standard error (failed logins and warnings still are)");
  app.add_option("--add-user", options->AddUser,
                 "Add NAME to the --users file (or give it a new password), the password read from the "
                 "terminal or standard input; then end")
      ->option_text("NAME");
  return [options] { return RunServe(*options); };
}

}  // namespace qel
