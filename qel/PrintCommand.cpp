// qel print: the printer byte stream (LPT1, or what a print command gets on
// its standard input) turned into what a person can read: a PDF laid out as
// the printer lays it out, or plain text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/TerminationCleanup.h"
#include "qel/Commands.h"
#include "print/PdfPages.h"
#include "print/PrinterStream.h"
#include "print/TextPages.h"

namespace qel {
namespace {

struct PrintOptions {
  bool pdf = false;
  bool text = false;
  std::string input;   // empty or "-": standard input
  std::string output;  // empty or "-": standard output
};

int Fail(const std::string& what, int error) {
  std::cerr << "qel print: " << what << ": " << std::strerror(error) << "\n";
  return kRefused;
}

int Print(const PrintOptions& options) {
  std::FILE* in = stdin;
  const bool fromFile = !options.input.empty() && options.input != "-";
  if (fromFile) {
    in = std::fopen(UserPath(options.input).c_str(), "rb");
    if (in == nullptr) return Fail("cannot read " + options.input, errno);
  }
  std::FILE* out = stdout;
  const bool toFile = !options.output.empty() && options.output != "-";
  // A file named with -o is written beside its name and renamed over it
  // when complete, as every other output is: a symbolic link there is
  // replaced, never written through, and a failure leaves what was there.
  const std::string outPath = toFile ? UserPath(options.output) : "";
  std::string temporary = outPath + ".part-XXXXXX";
  int cleanup = -1;
  if (toFile) {
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (out == nullptr) {
      if (fromFile) std::fclose(in);
      return Fail("cannot write " + options.output, errno);
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // as a file made afresh gets
    cleanup = platform::termination::RemoveOnTermination(temporary);
  }
  std::unique_ptr<print::PdfPages> pdf;
  std::unique_ptr<print::TextPages> text;
  print::PageSink* sink = nullptr;
  if (options.pdf) {
    pdf = std::make_unique<print::PdfPages>(out);
    sink = pdf.get();
  } else {
    text = std::make_unique<print::TextPages>(out);
    sink = text.get();
  }
  print::PrinterStream stream(*sink);
  std::vector<char> buffer(1 << 20);
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    stream.Feed(std::string_view(buffer.data(), n));
  }
  const bool readFailed = std::ferror(in) != 0;
  const int readError = errno;
  if (fromFile) std::fclose(in);
  stream.Finish();
  std::string error;
  bool written = pdf ? pdf->Finish(&error) : true;
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    written = false;
    error = std::strerror(errno);
  }
  if (toFile && std::fclose(out) != 0 && written) {
    written = false;
    error = std::strerror(errno);
  }
  if (toFile && (readFailed || !written || std::rename(temporary.c_str(), outPath.c_str()) != 0)) {
    if (written && !readFailed) {
      written = false;
      error = std::strerror(errno);
    }
    std::remove(temporary.c_str());
  }
  platform::termination::Forget(cleanup);
  if (readFailed) {
    return Fail("cannot read " + (fromFile ? options.input : std::string("standard input")),
                readError);
  }
  if (!written) {
    std::cerr << "qel print: cannot write "
              << (toFile ? options.output : std::string("standard output")) << ": " << error << "\n";
    return kRefused;
  }
  return kDone;
}

}  // namespace

Runner SetupPrint(CLI::App& app) {
  auto options = std::make_shared<PrintOptions>();
  auto* format = app.add_option_group("format", "What to write");
  format->add_flag("--pdf", options->pdf,
                   "A PDF with the pages as the printer lays them out (letter paper, 66 lines a "
                   "page, 80 columns or 132 condensed across)");
  format->add_flag("--text", options->text,
                   "Plain text (UTF-8) without the control bytes, pages separated by form feeds");
  format->require_option(1);
  app.add_option("FILE", options->input,
                 "The printer bytes to read, e.g. LPT1 (default: standard input)")
      ->type_name("");
  app.add_option("-o,--output", options->output, "Where to write (default: standard output)")
      ->option_text("OUT");
  // The captured shared_ptr keeps the options alive after SetupPrint returns; the parser fills
  // them through references.
  return [options] { return Print(*options); };
}

}  // namespace qel
