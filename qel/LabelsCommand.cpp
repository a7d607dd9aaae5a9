// qel labels: asset labels for the records, with their codes as barcodes
// (and QR codes of their web pages), on label sheets as a PDF or on a roll
// as ZPL. Every label is made before anything is written, so that a bad
// code, stock or option leaves no file behind.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "database/ReadPass.h"
#include "labels/LabelJob.h"
#include "labels/LabelSelection.h"
#include "labels/PdfLabels.h"
#include "labels/ZplLabels.h"
#include "platform/Cp437Text.h"
#include "qel/Commands.h"
#include "records/ConfigRecord.h"
#include "tools/DataSetFiles.h"

namespace qel {
namespace {

constexpr double kLargestOffset = 10;  // mm: more is no calibration but the wrong stock

// The options as typed. An empty string means not given, and JobOf works out the default, since
// those of Sheet and Barcode depend on Format and Url.
struct LabelsOptions {
  std::string Database;
  bool All = false;
  std::string Department;
  std::string Division;
  std::vector<std::string> Codes;
  std::string Sheet;
  std::string Barcode;
  std::string Url;
  std::string Format = "pdf";
  std::string Output;
  int Skip = 0;
  std::string Offset;
};

// Returns the code it was given, so that a caller can print and return in one statement. JobOf
// ignores the result and hands its code back through a parameter.
int Refuse(const std::string& message, int code = kRefused) {
  std::cerr << "qel labels: " << message << "\n";
  return code;
}

// For "1.5,-0.5" the first strtod stops at the comma and the second must reach the end of the
// text. x and y are written even when the result is false, so a caller must then drop them.
bool ParseOffset(const std::string& text, double& x, double& y) {
  const char* start = text.c_str();
  char* end = nullptr;
  x = std::strtod(start, &end);
  if (end == start || *end != ',') return false;
  start = end + 1;
  y = std::strtod(start, &end);
  // The bounds also turn away "inf" and "nan", which strtod reads as numbers: a comparison with
  // nan is false.
  return end != start && *end == '\0' && std::abs(x) <= kLargestOffset && std::abs(y) <= kLargestOffset;
}

// The scheme must be in lower case and at the very start. After it only the bytes 0x21 to 0x7E
// pass, which excludes blanks, control characters and all UTF-8 letters beyond ASCII.
bool PlainAddress(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::string SiteName() {
  records::ConfigRecord config;
  // A missing or unreadable configuration is no error here: the labels are made with an empty site
  // name.
  if (!records::ConfigFilePresent() || records::ReadConfigRecord(config) != 0) return "";
  std::string name = platform::Cp437ToUtf8(config.SiteName);
  // For a name of blanks only, find_last_not_of gives npos, and adding 1 wraps to 0, so everything
  // is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  // For an empty name find_first_not_of gives npos; the min turns that into 0, where substr would
  // otherwise throw.
  return name.substr(std::min(name.size(), name.find_first_not_of(' ')));
}

// The job the options ask for; false (the message said) when they do not
// make one.
bool JobOf(const LabelsOptions& options, labels::JobOptions& job, int& code) {
  // Set first so that each early return below carries the refusal; it becomes kDone only at the
  // end.
  code = kRefused;
  const bool zpl = options.Format == "zpl";
  const std::string sheetName = options.Sheet.empty() ? std::string(labels::DefaultStock(zpl).Name) : options.Sheet;
  job.Stock = labels::SheetNamed(sheetName);
  if (job.Stock == nullptr) {
    Refuse("there is no label stock \"" + sheetName + "\" (there are: " + labels::SheetNames() + ")");
    return false;
  }
  // The rule goes one way: ZPL needs a roll, while a PDF may be made for a roll or a sheet.
  if (zpl && !job.Stock->Roll) {
    Refuse("--format zpl prints on a roll of single labels, and " + sheetName + " is a sheet (rolls: " +
           labels::SheetNames(true) + ")");
    return false;
  }
  // At least one label of the first sheet must remain: with 24 on a sheet, 23 may be skipped and
  // 24 is refused. The stock must be known by now, so this check cannot move above the lookup.
  if (options.Skip < 0 || options.Skip >= job.Stock->PerPage()) {
    Refuse("--skip " + std::to_string(options.Skip) + ": a " + sheetName + " " +
           (job.Stock->Roll ? "roll has no used labels to skip" : "sheet has " + std::to_string(job.Stock->PerPage()) +
                                                                  " labels (skip 0 to " +
                                                                  std::to_string(job.Stock->PerPage() - 1) + ")"));
    return false;
  }
  job.Skip = options.Skip;
  if (!options.Offset.empty() && !ParseOffset(options.Offset, job.OffsetX, job.OffsetY)) {
    Refuse("--offset " + options.Offset + ": give X,Y in millimetres, each between -10 and 10 (e.g. 1.5,-0.5)");
    return false;
  }
  if (!options.Url.empty() && !PlainAddress(options.Url)) {
    Refuse("--url " + options.Url + ": give an http:// or https:// address without blanks");
    return false;
  }
  job.UrlBase = options.Url;
  // A barcode that was given wins. Without one, the choice is code128, or both when there is a
  // --url to put into a QR code.
  const std::string barcode = options.Barcode.empty() ? (options.Url.empty() ? "code128" : "both") : options.Barcode;
  // Only an explicit code128 can get here together with a URL, as the default above would have
  // chosen both.
  if (barcode == "code128" && !options.Url.empty()) {
    Refuse("--url puts a QR code on each label, and --barcode code128 asks for none (use --barcode both or qr)");
    return false;
  }
  job.Which = barcode == "qr" ? labels::Symbols::kQr
              : barcode == "both" ? labels::Symbols::kBoth
                                  : labels::Symbols::kCode128;
  code = kDone;
  return true;
}

// Writes `write(file)` into `path` through "<path>.part", renamed once
// complete; "-" is standard output. Returns the exit code.
template <typename Write>
int WriteOut(const std::string& shown, const std::string& path, Write write) {
  // Standard output has no part file and cannot be taken back. The flush is needed because a write
  // error may show only when the buffer is emptied.
  if (path == "-") {
    std::string error;
    if (!write(stdout, error) || std::fflush(stdout) != 0) return Refuse("cannot write standard output: " + error);
    return kDone;
  }
  const std::string part = path + ".part";
  // Named before the file exists, so there is no moment at which a fatal error would leave it
  // behind.
  RemoveOnFatalError(part);
  // A part file left by an earlier run would make O_EXCL fail. Its absence is normal, so the
  // result is ignored and errno is cleared after it.
  unlink(part.c_str());
  errno = 0;
  // O_EXCL and O_NOFOLLOW make sure the bytes go into a new file, not through a link that has the
  // part's name.
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (file == nullptr) {
    // Taken before close, which may change errno. The descriptor is closed by hand only here;
    // after a successful fdopen, fclose does it.
    const std::string reason = ErrnoReason();
    if (fd >= 0) close(fd);
    return Refuse("cannot write " + shown + reason);
  }
  std::string error;
  bool written = write(file, error);
  // Small writes can seem to succeed while they sit in the buffer, so the outcome is judged after
  // a flush.
  if (std::fflush(file) != 0 || std::ferror(file) != 0) {
    written = false;
    error = ErrnoReason();
  }
  // fclose stands first in the condition because it must run in any case. Its error counts only if
  // nothing failed before, so the first reason is the one reported.
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = ErrnoReason();
  }
  // Only a complete and closed file is renamed. Both names are in one directory, so the rename
  // replaces the old file in one step, and until then a failure leaves that file as it was.
  if (written && std::rename(part.c_str(), path.c_str()) != 0) {
    written = false;
    error = ErrnoReason();
  }
  if (!written) {
    std::remove(part.c_str());
    return Refuse("cannot write " + shown + error);
  }
  RemoveOnFatalError("");
  return kDone;
}

int RunLabels(const LabelsOptions& options) {
  // Counts kinds of selection, not values: three codes count as one, while --all with a code makes
  // two and is refused.
  const int selectors = (options.All ? 1 : 0) + (options.Department.empty() ? 0 : 1) +
                        (options.Division.empty() ? 0 : 1) + (options.Codes.empty() ? 0 : 1);
  if (selectors != 1) {
    return Refuse("say which records get labels: --all, --dept NAME, --division NAME or their codes (one of them)",
                  kUsage);
  }
  labels::JobOptions job;
  int code = kDone;
  if (!JobOf(options, job, code)) return code;
  if (tools::RefuseWhileReplacing("qel labels") || tools::RefuseNonFiles("qel labels")) return kRefused;

  std::vector<const records::DatabaseLayout*> databases;
  for (const records::DatabaseLayout* db : tools::Databases()) {
    // Compares addresses, so DatabaseNamed must return the same objects that Databases() lists.
    if (!options.Database.empty() && db != tools::DatabaseNamed(options.Database)) continue;
    // Without --db a missing database is passed over and the other one is used; a missing one that
    // was asked for by name ends the command.
    if (database::DatabasePresent(*db)) {
      databases.push_back(db);
    } else if (!options.Database.empty()) {
      return Refuse("there is no " + db->Title + " here (" + db->DataFileName + ")", kNothing);
    }
  }
  if (databases.empty()) return Refuse("there is no database here (qelS.DAT, qel.DAT)", kNothing);

  labels::Selection selection{.All = options.All, .Department = options.Department,
                              .Division = options.Division, .Codes = options.Codes};
  std::vector<labels::LabelText> texts;
  std::string error;
  if (!labels::SelectLabels(databases, selection, SiteName(), texts, error)) {
    return Refuse(error + ": no labels written", kNothing);
  }
  const bool zpl = options.Format == "zpl";
  std::vector<labels::PreparedLabel> prepared;
  if (!labels::Prepare(texts, job, zpl ? labels::ZplDevice() : labels::PdfDevice(), prepared, error)) {
    return Refuse(error + "; no labels written");
  }
  // WriteOut knows standard output by the exact path "-", so that word must not go through
  // UserPath.
  const int result = WriteOut(options.Output, options.Output == "-" ? "-" : UserPath(options.Output),
                              [&](std::FILE* out, std::string& writeError) {
                                if (!zpl) return labels::WritePdf(out, job, prepared, writeError);
                                const std::string text = labels::Zpl(job, prepared);
                                // A short write sets no message here; for a file, WriteOut finds
                                // the error on the stream and gives the reason.
                                return std::fwrite(text.data(), 1, text.size(), out) == text.size();
                              });
  // With "-" the labels themselves go to standard output, and this line would end up among them.
  if (result == kDone && options.Output != "-") {
    const int per = job.Stock->PerPage();
    // Rounds up, counting the skipped places: 5 skipped and 20 labels at 24 a sheet give (5 + 20 +
    // 23) / 24 = 2 sheets.
    const int pages = (job.Skip + static_cast<int>(prepared.size()) + per - 1) / per;
    std::cout << "Wrote " << prepared.size() << (prepared.size() == 1 ? " label" : " labels") << " on " << pages
              << (job.Stock->Roll ? " roll label" : " sheet") << (pages == 1 ? "" : "s") << " to " << options.Output
              << "\n";
  }
  return result;
}

}  // namespace

Runner SetupLabels(CLI::App& app) {
  auto options = std::make_shared<LabelsOptions>();
  std::string stocks;
  // The help text of --sheet is built from the stock table, so a stock added there is listed
  // without a change here.
  for (const labels::Sheet& sheet : labels::Sheets()) {
    stocks += std::string(stocks.empty() ? "" : "; ") + std::string(sheet.Name) + ": " + std::string(sheet.Description);
  }
  app.add_option("--db", options->Database, "Only this database (default: both)")
      ->check(CLI::IsMember({"software", "hardware"}));
  app.add_flag("--all", options->All, "A label for every record");
  app.add_option("--dept", options->Department, "A label for every record of this department (case ignored)")
      ->option_text("NAME");
  app.add_option("--division", options->Division, "A label for every record of this division (case ignored)")
      ->option_text("NAME");
  app.add_option("CODE", options->Codes, "A label for the record with this code (exactly), one per code given")
      ->type_name("");
  app.add_option("--sheet", options->Sheet,
                 "The label stock (default: " + std::string(labels::DefaultStock(false).Name) + ", or " +
                     std::string(labels::DefaultStock(true).Name) + " for ZPL): " + stocks)
      ->option_text("NAME");
  // Has no default value here, so that JobOf can tell an unset option from a code128 that was
  // typed.
  app.add_option("--barcode", options->Barcode,
                 "code128 (default), qr, or both (the default with --url); a QR code holds the record's address "
                 "with --url, else its code")
      ->check(CLI::IsMember({"code128", "qr", "both"}));
  app.add_option("--url", options->Url,
                 "Adds a QR code of BASE/code/DB/CODE, the record's page in qel serve")
      ->option_text("BASE");
  app.add_option("--format", options->Format, "pdf (default) or zpl, for a thermal label printer")
      ->check(CLI::IsMember({"pdf", "zpl"}));
  app.add_option("-o,--output", options->Output, "The file to write (- for standard output)")
      ->option_text("FILE")
      ->required();
  // The upper limit depends on the stock, so JobOf checks the range once it has looked the stock
  // up.
  app.add_option("--skip", options->Skip, "Labels already used on the first sheet (default 0)")->option_text("N");
  app.add_option("--offset", options->Offset,
                 "Moves every label by X mm to the right and Y mm down, to calibrate a printer (e.g. 1,-0.5)")
      ->option_text("X,Y");
  // The copied pointer keeps the options alive after this function returns; they are filled by the
  // parse and read when the runner is called.
  return [options] { return RunLabels(*options); };
}

}  // namespace qel
