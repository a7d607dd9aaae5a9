// qel export: the records in use as CSV or JSON lines, read-only.
#include <CLI/CLI.hpp>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "qel/Commands.h"
#include "tools/DataSetFiles.h"
#include "database/ReadPass.h"
#include "tools/RecordText.h"

namespace qel {

namespace {

struct ExportOptions {
  std::string Database;
  std::string Order = "code";
  bool Json = false;
  bool Spreadsheet = false;
  std::string Output;
};

// How the records are written out.
struct ExportFormat {
  bool Json = false;
  bool Spreadsheet = false;  // CSV with a byte-order mark and formulas guarded
};

// Writes one database to `out`; false when it is not here.
bool Export(const records::DatabaseLayout& db, database::RecordOrder order, ExportFormat format, std::ostream& out) {
  // The header goes out once the files have opened, so that a damaged file
  // stops the export before anything is written. The byte-order mark tells
  // a spreadsheet the text is UTF-8, which most assume only with it.
  const std::string header = (format.Spreadsheet ? "\xEF\xBB\xBF" : "") + tools::CsvHeader(db);
  bool headed = format.Json;
  // Lines gathered and written out a block at a time.
  constexpr std::size_t kBlockBytes = 64 * 1024;
  std::string block;
  tools::CsvLineWriter csv(db, format.Spreadsheet);
  const bool present = database::ForEachRecord(db, order, [&](std::int32_t, const std::uint8_t* record) {
    if (!headed) block += header;
    headed = true;
    if (format.Json) {
      block += tools::JsonLine(db, record);
    } else {
      csv.Append(block, record);
    }
    if (block.size() >= kBlockBytes) {
      out << block;
      block.clear();
    }
  });
  if (present && !headed) block += header;
  out << block;
  return present;
}

// Writes one database into the file `path` (through "<path>.part", renamed
// when complete). Returns the exit code.
int ExportToFile(const records::DatabaseLayout& db, database::RecordOrder order, ExportFormat format,
                 const std::string& path) {
  const std::string part = path + ".part";
  RemoveOnFatalError(part);
  // Made afresh, never through a link or pipe left under the name.
  unlink(part.c_str());
  errno = 0;
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::cerr << "qel export: cannot write " << path << ErrnoReason() << "\n";
    return kRefused;
  }
  __gnu_cxx::stdio_filebuf<char> file(fd, std::ios::out | std::ios::binary);
  std::ostream out(&file);
  const bool present = Export(db, order, format, out);
  const bool written = out.flush() && file.close() != nullptr;
  if (!present || !written || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    if (!present) return kNothing;
    std::cerr << "qel export: cannot write " << path << "\n";
    return kRefused;
  }
  RemoveOnFatalError("");
  std::cout << "Wrote " << path << "\n";
  return kDone;
}

int RunExport(const ExportOptions& options) {
  const database::RecordOrder order = *database::ParseRecordOrder(options.Order);
  const ExportFormat format{options.Json, options.Spreadsheet};
  if (tools::RefuseWhileReplacing("qel export") || tools::RefuseNonFiles("qel export")) return kRefused;
  if (!options.Database.empty()) {
    const records::DatabaseLayout& db = *tools::DatabaseNamed(options.Database);
    if (!database::DatabasePresent(db)) {
      std::cerr << "qel export: there is no " << db.Title << " here (" << db.DataFileName << ")\n";
      return kNothing;
    }
    if (options.Output.empty() || options.Output == "-") {
      Export(db, order, format, std::cout);
      std::cout.flush();
      return std::cout ? kDone : kRefused;
    }
    return ExportToFile(db, order, format, UserPath(options.Output));
  }
  const std::string directory = UserPath(options.Output.empty() ? "." : options.Output);
  int worst = kNothing;
  for (const records::DatabaseLayout* db : tools::Databases()) {
    const std::string name = db->Word + (options.Json ? ".jsonl" : ".csv");
    const std::string path = (std::filesystem::path(directory) / name).lexically_normal().string();
    const int code = ExportToFile(*db, order, format, path);
    if (code == kNothing) std::cout << "No " << db->Title << " here (" << db->DataFileName << ")\n";
    if (code == kRefused) return code;
    if (code == kDone) worst = kDone;
  }
  return worst;
}

}  // namespace

Runner SetupExport(CLI::App& app) {
  auto options = std::make_shared<ExportOptions>();
  app.add_option("--db", options->Database, "Only this database (default: both, into software.csv and hardware.csv)")
      ->check(CLI::IsMember({"software", "hardware"}));
  app.add_option("--order", options->Order, "The order of the records: code (default), department, asdp or file")
      ->check(CLI::IsMember({"code", "department", "asdp", "file"}));
  auto* json = app.add_flag("--json", options->Json, "One JSON object per line instead of CSV");
  app.add_flag("--spreadsheet", options->Spreadsheet,
               "CSV for a spreadsheet: a UTF-8 byte-order mark, and an apostrophe before a value that would "
               "open as a formula (=, +, -, @); qel import takes it off again")
      ->excludes(json);
  app.add_option("-o,--output", options->Output,
                 "With --db: the file to write (default: standard output); "
                 "without: the directory for the two files (default: the current one)")
      ->option_text("PATH");
  return [options] { return RunExport(*options); };
}

}  // namespace qel
