/*
 * Answers the requests under /api/v1/ with JSON made from the record databases. ApiReply sends a
 * path to the summary, to a filtered list or to the lookup of one code; a search instead passes
 * ApiSearchQuery, which checks its text and page, and then ApiSearchReply, which is given the hits
 * already found. Lists and searches number their matches from 0, turn into JSON only those OnPage
 * admits, and hand the final total to PagedReply, since only then is it known whether the page
 * exists. Errors take the same JSON form through ApiError.
 */
#include "serve/Api.h"

#include <nlohmann/json.hpp>

#include <regex>

#include "database/ReadPass.h"
#include "platform/Cp437Text.h"
#include "records/ConfigRecord.h"
#include "reports/ReportSelection.h"
#include "reports/SoftwareReports.h"
#include "serve/PageParts.h"
#include "serve/Query.h"
#include "tools/DataSetFiles.h"
#include "tools/RecordText.h"

namespace serve {

namespace {

using Json = nlohmann::ordered_json;

Reply JsonReply(int status, const Json& value) {
  Reply reply;
  reply.Status = status;
  reply.ContentType = "application/json";
  // dump throws on a string that is not valid UTF-8, so code page 437 text must be converted
  // before it goes into the value.
  reply.Body = value.dump() + "\n";
  return reply;
}

// A record as qel export --json writes it: the same code makes both.
Json RecordJson(const records::DatabaseLayout& db, const std::uint8_t* record) {
  return Json::parse(tools::JsonLine(db, record));
}

// An empty result still has one page, so asking for page 1 of it is no error. Otherwise the
// division rounds up: 100 records make one page, 101 make (101 + 99) / 100 = 2.
int PageCount(long total) { return total == 0 ? 1 : static_cast<int>((total + kApiPageSize - 1) / kApiPageSize); }

// Ordinals count from 0 and pages from 1: page 2 holds ordinals 100 to 199.
bool OnPage(long ordinal, int page) {
  return ordinal >= static_cast<long>(page - 1) * kApiPageSize && ordinal < static_cast<long>(page) * kApiPageSize;
}

// The envelope of a paged answer; past the last page is an error.
Reply PagedReply(Json head, long total, int page, Json results) {
  const int pages = PageCount(total);
  if (page > pages) {
    return ApiError(404, "page " + std::to_string(page) + " is past the last, " + std::to_string(pages));
  }
  // The ordered JSON type keeps keys as they were added, so what the caller put in head (the query
  // of a search) stays in front of these.
  head["total"] = total;
  head["page"] = page;
  head["pages"] = pages;
  head["results"] = std::move(results);
  return JsonReply(200, head);
}

// The page number asked (1 when none); false with the error.
bool PageAsked(const HttpRequest& request, int& page, Reply& error) {
  page = 1;
  if (HasParam(request, "page") && !Number(ParamValue(request, "page"), 1, 1000000, page)) {
    error = ApiError(400, "the page is a number from 1");
    return false;
  }
  return true;
}

Reply Summary() {
  Json summary;
  records::ConfigRecord config;
  if (records::ReadConfigRecord(config) == 0) {
    summary["site"] = platform::Cp437ToUtf8(config.SiteName);
  } else {
    summary["site"] = nullptr;
  }
  for (const records::DatabaseLayout* db : tools::Databases()) {
    const std::int32_t count = database::CountRecords(*db);
    // Null keeps a database that cannot be counted apart from an empty one, which gives 0.
    if (count < 0) {
      summary[db->Word] = nullptr;
    } else {
      summary[db->Word] = count;
    }
  }
  return JsonReply(200, summary);
}

Reply NotHere(const records::DatabaseLayout& db) {
  return ApiError(404, "there is no " + db.Title + " here");
}

// Compares the code with the stored text exactly, so it is first converted from UTF-8 to the form
// the records use.
Reply RecordOfCode(const records::DatabaseLayout& db, const std::string& codeUtf8) {
  std::string code;
  if (!QueryText(codeUtf8, code)) return ApiError(400, "the code cannot be read");
  Json found;
  const bool present = database::ForEachRecord(db, database::RecordOrder::kDataFile,
                                               [&](std::int32_t, const std::uint8_t* record) {
    // The first match in data file order wins; after it the pass goes on, but no further code is
    // compared.
    if (found.is_null() && records::FieldText(record, db.CodeIndex().KeyField) == code) {
      found = RecordJson(db, record);
    }
  });
  // Tested before found: a database that is not here leaves found null too, and the answer would
  // then blame the code.
  if (!present) return NotHere(db);
  if (found.is_null()) return ApiError(404, "the " + db.Title + " has no record with the code " + codeUtf8);
  return JsonReply(200, found);
}

// A dept or division asked for, as the reports take a typed name.
struct NameFilter {
  // Null admits every record, which is how a filter the request does not name has no effect.
  const records::Field* Field = nullptr;
  std::string Name;
  bool Admits(const std::uint8_t* record) const {
    return Field == nullptr || reports::SelectionName(records::FieldText(record, *Field)) == Name;
  }
};

// Checks every parameter before the pass over the records, so a value that cannot be read is
// answered without reading the database.
Reply RecordList(const records::DatabaseLayout& db, const HttpRequest& request) {
  Reply error;
  int page = 1;
  if (!PageAsked(request, page, error)) return error;
  NameFilter filters[2];
  const char* names[2] = {"dept", "division"};
  const char* fields[2] = {"DEPT", "DIVISION"};
  for (int i = 0; i < 2; ++i) {
    if (!HasParam(request, names[i])) continue;
    std::string typed;
    if (!QueryText(ParamValue(request, names[i]), typed)) {
      return ApiError(400, std::string("the ") + names[i] + " cannot be read");
    }
    // Admits puts only the record's field through SelectionName, so the typed name must be stored
    // already converted.
    filters[i] = {&FieldNamed(db, fields[i]), reports::SelectionName(typed)};
  }
  // 0 stands for no category asked; the check admits only 1 to 8, so no request can set it.
  int category = 0;
  if (HasParam(request, "category") && !Number(ParamValue(request, "category"), 1, 8, category)) {
    return ApiError(400, "a category is 1 to 8");
  }
  database::RecordOrder order = database::RecordOrder::kCode;
  if (HasParam(request, "sort")) {
    const auto asked = database::ParseRecordOrder(ParamValue(request, "sort"));
    if (!asked) return ApiError(400, "sort is code, department, asdp or file");
    order = *asked;
  }
  long total = 0;
  Json results = Json::array();
  const bool present = database::ForEachRecord(db, order, [&](std::int32_t, const std::uint8_t* record) {
    if (!filters[0].Admits(record) || !filters[1].Admits(record)) return;
    if (category != 0 &&
        reports::CategoryNumber(records::FieldText(record, FieldNamed(db, "CATEGORY CODE"))) != category) {
      return;
    }
    // Before it is raised, total is this record's ordinal among the matches. Records off the page
    // are counted but not turned into JSON.
    if (OnPage(total, page)) results.push_back(RecordJson(db, record));
    ++total;
  });
  if (!present) return NotHere(db);
  return PagedReply(Json::object(), total, page, std::move(results));
}

// ApiQueryNames returns references to these sets, so they must live as long as the program.
const std::set<std::string> kNoNames;
const std::set<std::string> kSearchNames = {"q", "page"};
const std::set<std::string> kSoftwareNames = {"dept", "division", "category", "sort", "page"};
const std::set<std::string> kHardwareNames = {"dept", "division", "sort", "page"};

}  // namespace

// The closing slash counts: /api alone is not an API path, while /api/x is one even though nothing
// answers there.
bool IsApiPath(const std::string& path) { return path.rfind("/api/", 0) == 0; }

const std::set<std::string>& ApiQueryNames(const std::string& path) {
  if (path == kApiSearchPath) return kSearchNames;
  if (path == "/api/v1/software") return kSoftwareNames;
  if (path == "/api/v1/hardware") return kHardwareNames;
  return kNoNames;
}

Reply ApiError(int status, const std::string& message) { return JsonReply(status, Json{{"error", message}}); }

Reply ApiReply(const HttpRequest& request) {
  // The code percent-encoded (a slash in it too), decoded in the path.
  static const std::regex kRecord("/api/v1/(software|hardware)/(.+)");
  std::smatch m;
  const std::string& path = request.Path;
  if (path == "/api/v1/summary") return Summary();
  if (path == "/api/v1/software" || path == "/api/v1/hardware") {
    // Dropping the first 8 characters, /api/v1/, leaves the database's word, software or hardware.
    return RecordList(*tools::DatabaseNamed(path.substr(8)), request);
  }
  // The code needs at least one character, so /api/v1/software/ with nothing after it falls
  // through to the 404.
  if (std::regex_match(path, m, kRecord)) return RecordOfCode(*tools::DatabaseNamed(m[1]), m[2]);
  return ApiError(404, "no such API path");
}

// The page is checked before the text, so a request wrong in both is told of the page.
bool ApiSearchQuery(const HttpRequest& request, std::string& needle, int& page, Reply& error) {
  if (!PageAsked(request, page, error)) return false;
  if (!QueryText(ParamValue(request, "q"), needle)) {
    error = ApiError(400, "the search text cannot be read");
    return false;
  }
  if (needle.empty()) {
    error = ApiError(400, "the search text is empty (q=TEXT)");
    return false;
  }
  return true;
}

// Goes over all hits twice, exact codes first. total runs on through both passes and both
// databases, so one page can end the exact codes and begin the other records.
Reply ApiSearchReply(const std::string& needle, int page, const std::vector<SharedSearch::Found>& found) {
  std::vector<std::uint8_t> record;
  long total = 0;
  Json results = Json::array();
  // The records whose code is the text first, as qel search lists them.
  for (const bool codes : {true, false}) {
    for (const SharedSearch::Found& each : found) {
      const tools::SearchImage& image = *each.Image;
      const records::DatabaseLayout& db = image.Database();
      for (const tools::SearchImage::Hit& hit : each.Hits) {
        image.RebuildRecord(hit.Record, record);
        // The first pass skips the records whose code differs, the second those whose code is
        // equal, so each hit is counted once.
        if ((records::FieldText(record.data(), db.CodeIndex().KeyField) == needle) != codes) continue;
        if (OnPage(total, page)) {
          results.push_back({{"database", db.Word},
                             {"found_in", std::string(codes ? db.CodeIndex().KeyField.Name : image.FieldOf(hit).Name)},
                             {"record", RecordJson(db, record.data())}});
        }
        ++total;
      }
    }
  }
  return PagedReply(Json{{"query", platform::Cp437ToUtf8(needle)}}, total, page, std::move(results));
}

}  // namespace serve
