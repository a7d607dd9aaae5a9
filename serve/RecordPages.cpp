// The list of every record, the record page, its PDF and the address a
// label's QR code holds.
#include <algorithm>
#include <vector>

#include "database/ReadPass.h"
#include "platform/Cp437Text.h"
#include "reports/ReportRun.h"
#include "tools/RecordText.h"
#include "serve/HistoryPages.h"
#include "serve/Html.h"
#include "serve/PageParts.h"
#include "serve/Pages.h"
#include "serve/PrintedPdf.h"
#include "serve/TableOrders.h"

namespace serve {

namespace {

// Relies on the code being the first of the table's columns, as SummaryRow does.
const TableColumn& CodeColumn(const records::DatabaseLayout& db) { return TableColumns(db).front(); }

std::string CodeUtf8(const records::DatabaseLayout& db, const std::uint8_t* record) {
  return platform::Cp437ToUtf8(records::FieldText(record, db.CodeIndex().KeyField));
}

// The fields of the form, the lines of a field the form shows on several
// rows (SYS REQMTS, COMMENTS: one label) under one label.
std::string FieldsHtml(const records::DatabaseLayout& db, const std::uint8_t* record) {
  std::string html = "<dl class=\"record\">\n";
  std::string_view previous;
  for (const records::Field* field : tools::FormFields(db)) {
    std::string_view label = field->Label;
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    // A label is compared only with the one just before it, so rows share a heading only when they
    // follow each other on the form: three COMMENTS rows give one dt and three dd.
    if (label != previous) html += (previous.empty() ? "" : "\n") + std::string("<dt>") + Escape(label) + "</dt>";
    previous = label;
    html += "<dd>" + FieldHtml(records::FieldText(record, *field)) + "</dd>";
  }
  return html + "\n</dl>\n";
}

// A link to the report that lists the record's department (or division).
std::string ListedByLink(const records::DatabaseLayout& db, const std::uint8_t* record, bool division) {
  const records::Field& field = FieldNamed(db, division ? "DIVISION" : "DEPT");
  const reports::ReportSelection selection{reports::SelectionName(records::FieldText(record, field)), 0};
  // No link without a name: ReportPage would answer an empty one with its page of choices.
  if (selection.Name.empty()) return {};
  // The division report follows the department one: 2 and 3 for hardware, 6 and 7 for software.
  const int report = DepartmentReport(db) + (division ? 1 : 0);
  return "<a href=\"/report/" + std::to_string(report) + "?" + SelectionQuery(report, selection) + "\">" +
         Escape(field.Name) + " " + FieldHtml(selection.Name) + "</a>";
}

// The link to the record at `slot` before or after the one shown.
std::string NeighbourLink(const records::DatabaseLayout& db, std::int32_t slot, const std::uint8_t* record,
                          bool before) {
  // The neighbour's code is the link's text, so it is converted to UTF-8 first and escaped after.
  const std::string code = Escape(CodeUtf8(db, record));
  return "<a href=\"" + RecordHref(db, slot) + "\" rel=\"" + (before ? "prev" : "next") + "\">" +
         (before ? "\xe2\x86\x90 " + code : code + " \xe2\x86\x92") + "</a>";  // ← →
}

// Reads the record at `slot` into `record`; false when there is none.
bool ReadRecord(const records::DatabaseLayout& db, std::int32_t slot, std::vector<std::uint8_t>& record) {
  // ReadSlot gets a bare pointer, so the buffer must have the record's full size beforehand.
  record.resize(static_cast<std::size_t>(db.RecordSize));
  return database::ReadSlot(db, slot, record.data(), database::RecordReads::kSettled);
}

Reply NoRecord(const records::DatabaseLayout& db, std::int32_t slot) {
  return MessagePage(404, "No such record",
                     "The " + db.Title + " has no record in use at number " + std::to_string(slot) + ".");
}

// Works byte by byte on UTF-8, so a letter of two bytes becomes two underscores; "A/1 B" becomes
// "A_1_B". Dots go too, so the extension is added afterwards.
std::string SafeFileName(std::string_view text) {
  std::string name;
  for (char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    name += plain ? c : '_';
  }
  return name;
}

}  // namespace

Reply AllRecordsPage(const records::DatabaseLayout& db, const TableView& asked) {
  TableView view = asked;
  const TableColumn* column = ColumnNamed(db, view.Sort.Word);
  if (column == nullptr) {
    column = &CodeColumn(db);
    // Written back into the view, so that the headings and the pager show the order really used
    // when the one asked for names no column.
    view.Sort = {std::string(column->Word), false};
  }
  const std::string title = db.ListingTitle;
  if (!database::DatabasePresent(db)) return MessagePage(404, title, "The " + db.Title + " is not here.");
  const auto order = WholeOrder(db, *column);
  // Refers into what order points to, so order must stay in scope while sorted is used.
  const std::vector<std::int32_t>& sorted = order->Slots;
  const PageSpan span = SpanOf(sorted.size(), view.Page);
  // The inner min keeps the unsigned subtraction from wrapping if the page starts past the end;
  // the last page gets just the records left over.
  const std::size_t count = std::min<std::size_t>(kRowsPerPage, sorted.size() - std::min(sorted.size(), span.First));
  std::vector<std::int32_t> slots;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t place = span.First + i;
    // One ascending order serves both directions: of 120 records, place 50 is index 50 ascending
    // and 120 - 1 - 50 = 69 descending.
    slots.push_back(sorted[view.Sort.Descending ? sorted.size() - 1 - place : place]);
  }
  std::string rows;
  // Only this page's records are read here, and the rows stand in the order the pass hands them
  // over.
  database::ForEachRecordOf(db, slots, [&](std::int32_t slot, const std::uint8_t* record) {
    rows += SummaryRow(db, slot, record);
  }, database::RecordReads::kSettled);
  const std::string pager = PagerHtml(view, span, sorted.size(), view.Page);
  std::string body = pager + RecordTable(db, view, rows);
  if (span.Pages > 1) body += pager;
  Reply reply;
  reply.Body = PageHtml(title, SiteHtml(), body);
  return reply;
}

// Looks through the records for the code, comparing code page 437 text with code page 437 text;
// UTF-8 is made only for what the client sees.
Reply CodeRedirect(const records::DatabaseLayout& db, const std::string& code) {
  std::int32_t found = 0;
  database::ForEachRecord(db, database::RecordOrder::kDataFile, [&](std::int32_t slot, const std::uint8_t* record) {
    // 0 stands for "none yet", so the first match in data file order wins when several records
    // share a code.
    if (found == 0 && records::FieldText(record, db.CodeIndex().KeyField) == code) found = slot;
  });
  if (found == 0) {
    return MessagePage(404, "No such record", "The " + db.Title + " has no record with the code " + platform::Cp437ToUtf8(code) + ".");
  }
  Reply reply;
  reply.Status = 302;
  reply.Location = RecordHref(db, found);
  // The body repeats the target as a link, for a client that does not follow the redirect by
  // itself.
  reply.Body = PageHtml("Record " + platform::Cp437ToUtf8(code), SiteHtml(),
                        "<p><a href=\"" + reply.Location + "\">" + FieldHtml(code) + "</a></p>\n");
  return reply;
}

Reply RecordPage(const records::DatabaseLayout& db, std::int32_t slot) {
  // The record and the records before and after it in code order, read
  // in one go.
  const auto order = WholeOrder(db, CodeColumn(db));
  // Negative when the order does not hold the slot. Then both neighbours stay 0 and only the slot
  // itself is read; the first record likewise has no neighbour before it, the last none after.
  const std::int32_t place = order->PlaceOf(slot);
  std::vector<std::int32_t> slots = {slot};
  const std::int32_t before = place > 0 ? order->Slots[static_cast<std::size_t>(place - 1)] : 0;
  const std::int32_t after =
      place >= 0 && static_cast<std::size_t>(place) + 1 < order->Slots.size() ? order->Slots[static_cast<std::size_t>(place + 1)] : 0;
  if (before != 0) slots.push_back(before);
  if (after != 0) slots.push_back(after);
  std::vector<std::uint8_t> record;
  std::string neighbours[2];
  database::ForEachRecordOf(db, slots, [&](std::int32_t read, const std::uint8_t* bytes) {
    // Records are told apart by slot number, not by the order they arrive in, so the links come
    // out right whichever is read first.
    if (read == slot) {
      // Copied, because the page is put together after the pass has ended.
      record.assign(bytes, bytes + db.RecordSize);
    } else {
      neighbours[read == after ? 1 : 0] = NeighbourLink(db, read, bytes, read == before);
    }
  }, database::RecordReads::kSettled);
  // Still empty when the pass did not hand over the slot asked for; neighbours alone make no page.
  if (record.empty()) return NoRecord(db, slot);
  const std::string pdf = RecordHref(db, slot) + ".pdf";
  // No script prints the page (the pages carry none, and the policy
  // allows none): the print button opens the record's printed page, which
  // the browser shows with its own print button.
  std::string links = "<nav class=\"record noprint\" aria-label=\"Record\">" + neighbours[0] + neighbours[1] +
                      ListedByLink(db, record.data(), false) + ListedByLink(db, record.data(), true) +
                      "<a href=\"/list/" + db.Word + "\">Every record</a>" + "<a class=\"button\" href=\"" + pdf +
                      "\" target=\"_blank\">Print</a><a href=\"" + pdf + "\" download>PDF</a></nav>\n";
  Reply reply;
  // The history section finds its record by the code in UTF-8, not by the slot.
  reply.Body = PageHtml(db.ProgramTitle + ": " + CodeUtf8(db, record.data()), SiteHtml(),
                        links + FieldsHtml(db, record.data()) + HistorySectionHtml(db, CodeUtf8(db, record.data())));
  return reply;
}

Reply RecordPdf(const records::DatabaseLayout& db, std::int32_t slot) {
  std::vector<std::uint8_t> record;
  // Read before the reply is made, so a missing record gets a 404 instead of a download that fails
  // midway.
  if (!ReadRecord(db, slot, record)) return NoRecord(db, slot);
  const std::string code = CodeUtf8(db, record.data());
  // A record without a code is named by its slot: slot 12 of software gives "software-12.pdf".
  Reply reply = PrintedPdf(db.Word + "-" + SafeFileName(code.empty() ? std::to_string(slot) : code) + ".pdf",
                           [&db, record](const std::function<void(std::string_view)>& printer) {
                             reports::RunRecordPageTo(db, record.data(), printer);
                           });
  // PrintedPdf leaves this false, which would have the browser save the file; the Print link needs
  // it shown.
  reply.Inline = true;
  return reply;
}

}  // namespace serve
