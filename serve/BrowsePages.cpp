// The start page, the search, the lists and the record page.
#include <map>
#include <vector>

#include "reports/Screens.h"
#include "reports/SoftwareReports.h"
#include "platform/Cp437Text.h"
#include "tools/DataSetFiles.h"
#include "database/ReadPass.h"
#include "tools/RecordText.h"
#include "serve/Html.h"
#include "serve/PageParts.h"
#include "serve/Pages.h"
#include "serve/SharedSearch.h"

namespace serve {

Reply MessagePage(int status, const std::string& title, const std::string& text) {
  Reply reply;
  reply.Status = status;
  reply.Body = PageHtml(title, SiteHtml(), "<p>" + Escape(text) + "</p>\n");
  return reply;
}

Reply StartPage() {
  std::string body = "<table>\n<tr><th>Database</th><th>Records in use</th><th>Lists</th></tr>\n";
  for (const records::DatabaseLayout* db : tools::Databases()) {
    const std::int32_t count = database::CountRecords(*db);
    const std::string list = "/list/" + db->Word + "/";
    body += "<tr><td>" + Escape(db->Title) + "</td><td class=\"count\">" +
            (count < 0 ? std::string("not here") : std::to_string(count)) + "</td><td><a href=\"" +
            list + "department\">by department</a> <a href=\"" + list + "division\">by division</a>";
    if (db->HasCategories) body += " <a href=\"" + list + "category\">by category</a>";
    body += "</td></tr>\n";
  }
  body += "</table>\n<p><a href=\"/reports\">The eight reports</a></p>\n";
  Reply reply;
  reply.Body = PageHtml("Inventory", SiteHtml(), body);
  return reply;
}

Reply SearchPage(const std::string& needle, const std::vector<SharedSearch::Found>& hits_of_each) {
  std::string body;
  int hits = 0;
  int more = 0;
  std::vector<std::uint8_t> record;
  // A record whose code is the text comes first, as in qel search: a code
  // read off a label by a scanner finds its record at the top.
  const auto isCode = [&](const tools::SearchImage& image, const tools::SearchImage::Hit& hit) {
    image.RebuildRecord(hit.Record, record);
    return records::FieldText(record.data(), image.Database().CodeIndex().KeyField) == needle;
  };
  const auto rowsOf = [&](const SharedSearch::Found& found, bool codes) {
    const tools::SearchImage& image = *found.Image;
    std::string rows;
    for (const tools::SearchImage::Hit& hit : found.Hits) {
      if (isCode(image, hit) != codes) continue;
      if (hits >= kMostHits) {
        ++more;
        continue;
      }
      ++hits;
      image.RebuildRecord(hit.Record, record);
      const records::DatabaseLayout& db = image.Database();
      rows += SummaryRow(db, image.Slot(hit.Record), record.data(),
                         Escape(codes ? db.CodeIndex().KeyField.Name : image.FieldOf(hit).Name));
    }
    return rows;
  };
  for (const SharedSearch::Found& found : hits_of_each) {
    const records::DatabaseLayout& db = found.Image->Database();
    const std::string rows = rowsOf(found, true);
    if (!rows.empty()) {
      body += "<h2>" + Escape(db.Title) + ": the code " + FieldHtml(needle) + "</h2>\n<table>\n" +
              SummaryHeader(db, "FOUND IN") + rows + "</table>\n";
    }
  }
  for (const SharedSearch::Found& found : hits_of_each) {
    const records::DatabaseLayout& db = found.Image->Database();
    const std::string rows = rowsOf(found, false);
    body += "<h2>" + Escape(db.Title) + ": <span class=\"count\">" + std::to_string(found.Hits.size()) +
            "</span> found</h2>\n";
    if (!rows.empty()) body += "<table>\n" + SummaryHeader(db, "FOUND IN") + rows + "</table>\n";
  }
  if (more > 0) {
    body += "<p class=\"note\">" + std::to_string(more) + " more not shown: the first " +
            std::to_string(kMostHits) + " are. Search for more of the text to see the others.</p>\n";
  }
  Reply reply;
  reply.Body = PageHtml("Search: " + platform::Cp437ToUtf8(needle), SiteHtml(), body);
  return reply;
}

namespace {

struct Group {
  std::int32_t Count = 0;
  std::string Href;  // its listing report
};

}  // namespace

Reply ListPage(const records::DatabaseLayout& db, Grouping grouping) {
  const char* what = grouping == Grouping::kDepartment ? "department"
                     : grouping == Grouping::kDivision ? "division"
                                                       : "category";
  // Keyed as the department index keys its names: a..z upper-cased, cut to
  // 15 characters, in key order (unsigned bytes), as std::map orders them.
  const records::Field& field = FieldNamed(db, grouping == Grouping::kDivision ? "DIVISION" : "DEPT");
  const records::IndexLayout& nameIndex = db.NameIndex();
  std::map<std::string, Group> names;
  std::map<int, Group> categories;
  const int report = DepartmentReport(db) + (grouping == Grouping::kDivision ? 1 : 0);
  database::ForEachRecord(db, database::RecordOrder::kDataFile, [&](std::int32_t, const std::uint8_t* record) {
    if (grouping == Grouping::kCategory) {
      const auto code = records::FieldText(record, FieldNamed(db, "CATEGORY CODE"));
      ++categories[reports::CategoryNumber(code)].Count;
      return;
    }
    ++names[records::KeyOfText(nameIndex, records::FieldText(record, field))].Count;
  }, database::RecordReads::kSettled);

  std::string body = "<table>\n<tr><th>" + Escape(field.Name) + "</th><th>Records</th></tr>\n";
  if (grouping == Grouping::kCategory) {
    body = "<table>\n<tr><th>CATEGORY</th><th>Records</th></tr>\n";
    for (const auto& [number, group] : categories) {
      const char* name = reports::CategoryNameFor(number);
      const std::string label = *name ? std::to_string(number) + " " + name : "(none) " + std::to_string(number);
      const std::string cell = *name ? "<a href=\"/report/8?category=" + std::to_string(number) + "\">" +
                                           Escape(label) + "</a>"
                                     : Escape(label);
      body += "<tr><td>" + cell + "</td><td class=\"count\">" + std::to_string(group.Count) + "</td></tr>\n";
    }
  } else {
    for (const auto& [name, group] : names) {
      const std::string shown = name.empty() ? "(empty)" : FieldHtml(name);
      body += "<tr><td><a href=\"/report/" + std::to_string(report) + "?name=" +
              QueryValue(platform::Cp437ToUtf8(name)) + "\">" + shown + "</a></td><td class=\"count\">" +
              std::to_string(group.Count) + "</td></tr>\n";
    }
  }
  body += "</table>\n";
  Reply reply;
  reply.Body = PageHtml(db.Title + " by " + what, SiteHtml(), body);
  return reply;
}

Reply CodeRedirect(const records::DatabaseLayout& db, const std::string& code) {
  std::int32_t found = 0;
  database::ForEachRecord(db, database::RecordOrder::kDataFile, [&](std::int32_t slot, const std::uint8_t* record) {
    if (found == 0 && records::FieldText(record, db.CodeIndex().KeyField) == code) found = slot;
  });
  if (found == 0) {
    return MessagePage(404, "No such record", "The " + db.Title + " has no record with the code " + platform::Cp437ToUtf8(code) + ".");
  }
  Reply reply;
  reply.Status = 302;
  reply.Location = "/record/" + db.Word + "/" + std::to_string(found);
  reply.Body = PageHtml("Record " + platform::Cp437ToUtf8(code), SiteHtml(),
                        "<p><a href=\"" + reply.Location + "\">" + FieldHtml(code) + "</a></p>\n");
  return reply;
}

Reply RecordPage(const records::DatabaseLayout& db, std::int32_t slot) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(db.RecordSize));
  if (!database::ReadSlot(db, slot, record.data(), database::RecordReads::kSettled)) {
    return MessagePage(404, "No such record",
                       "The " + db.Title + " has no record in use at number " + std::to_string(slot) + ".");
  }
  std::string body = "<dl class=\"record\">\n";
  for (const records::Field* field : tools::FormFields(db)) {
    std::string_view label = field->Label;
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    body += "<dt>" + Escape(label) + "</dt><dd>" + FieldHtml(records::FieldText(record.data(), *field)) +
            "</dd>\n";
  }
  body += "</dl>\n";
  const std::string code = platform::Cp437ToUtf8(records::FieldText(record.data(), db.CodeIndex().KeyField));
  Reply reply;
  reply.Body = PageHtml(db.Title + " record " + code, SiteHtml(), body);
  return reply;
}

}  // namespace serve
