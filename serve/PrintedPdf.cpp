#include "serve/PrintedPdf.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "print/PdfPages.h"
#include "print/PrinterStream.h"

namespace serve {

namespace {

// The maker stops when nobody reads any longer.
struct Abandoned {};

// A FILE that hands what is written to it to a PieceWriter, for the PDF
// writer that writes to a FILE.
std::FILE* PieceFile(const PieceWriter& write) {
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
    const auto& writer = *static_cast<const PieceWriter*>(cookie);
    return writer(std::string_view(data, size)) ? static_cast<ssize_t>(size) : -1;
  };
  std::FILE* file = fopencookie(const_cast<PieceWriter*>(&write), "w", io);
  if (file != nullptr) std::setvbuf(file, nullptr, _IOFBF, kPieceBytes);
  return file;
}

}  // namespace

Reply PrintedPdf(const std::string& download, PrinterRun run) {
  Reply reply;
  reply.ContentType = "application/pdf";
  reply.Download = download;
  reply.Stream = [run = std::move(run)](const PieceWriter& write) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(PieceFile(write), &std::fclose);
    if (!file) return false;
    bool whole = false;
    {
      // The report program keeps its state (its program state, printer
      // queue and backend) once per process, and cairo's PDF writer reads
      // the time zone through libc's shared state: one PDF is made at a
      // time. No page waits for it: the pages read through the database
      // layer.
      static std::mutex pdfMaking;
      std::lock_guard<std::mutex> hold(pdfMaking);
      print::PdfPages pdf(file.get());
      print::PrinterStream stream(pdf);
      try {
        run([&](std::string_view bytes) {
          if (std::ferror(file.get())) throw Abandoned{};
          stream.Feed(bytes);
        });
      } catch (const Abandoned&) {
        return false;
      }
      stream.Finish();
      std::string error;  // the client sees the transfer cut short
      whole = pdf.Finish(&error);
    }
    return std::fflush(file.get()) == 0 && whole;
  };
  return reply;
}

}  // namespace serve
