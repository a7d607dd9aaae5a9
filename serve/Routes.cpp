/*
 * Refuses malformed requests and hands the others to the function that makes their page. RefusalOf
 * comes first and looks at the method, the sizes, the raw target and the query names; Route then
 * matches the decoded path against its patterns and relies on those checks having passed. The
 * /search page is not routed: SearchText and SearchView read its parameters for the caller, and
 * Route would answer it with 404. Credentials stands apart and only splits a login header, without
 * checking the password.
 */
#include "serve/Routes.h"

#include <openssl/evp.h>
#include <strings.h>

#include <algorithm>
#include <regex>
#include <set>

#include "platform/Cp437Text.h"
#include "serve/Api.h"
#include "serve/HistoryPages.h"
#include "serve/Html.h"
#include "serve/Query.h"
#include "serve/Server.h"
#include "tools/DataSetFiles.h"

namespace serve {

namespace {

// Works on the raw target, so a space, a control character or a byte from 0x7F up passes only in
// its escaped form, as %20.
bool WellFormedEscapes(const std::string& target) {
  for (std::size_t i = 0; i < target.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(target[i]);
    if (c <= ' ' || c >= 0x7F) return false;
    if (c != '%') continue;
    // Both digits must be there before they are read: in "/%4" the percent is at 1, and 1 + 2
    // reaches the size 3.
    if (i + 2 >= target.size()) return false;
    if (!std::isxdigit(static_cast<unsigned char>(target[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
      return false;
    }
    if (target[i + 1] == '0' && target[i + 2] == '0') return false;  // NUL
    i += 2;
  }
  return true;
}

// Route dereferences the result unchecked: its patterns let through only software and hardware, so
// DatabaseNamed must know both words.
const records::DatabaseLayout* DatabaseOf(const std::string& word) { return tools::DatabaseNamed(word); }

// The query names each page takes.
bool QueryAllowed(const HttpRequest& req) {
  static const std::set<std::string> kSearch = {"q", "page", "sort"};
  static const std::set<std::string> kReport = {"name", "category", "page", "sort"};
  static const std::set<std::string> kAllRecords = {"page", "sort"};
  static const std::set<std::string> kGroups = {"sort"};
  static const std::regex kAllRecordsPath("/list/(software|hardware)");
  const std::set<std::string> none;
  // The exact pattern is tried before the "/list/" prefix, which /list/software matches too and
  // which would cost it its page parameter. An unknown path allows no names, so with a query it
  // gets 400 rather than Route's 404.
  const std::set<std::string>& allowed = IsApiPath(req.Path)                            ? ApiQueryNames(req.Path)
                                         : req.Path == "/search"                          ? kSearch
                                         : req.Path.rfind("/report/", 0) == 0           ? kReport
                                         : std::regex_match(req.Path, kAllRecordsPath) ? kAllRecords
                                         : req.Path.rfind("/list/", 0) == 0             ? kGroups
                                                                                        : none;
  if (req.Query.size() > allowed.size()) return false;
  std::set<std::string> seen;
  for (const auto& [name, value] : req.Query) {
    // A name given twice fails at the insert, so no page has to choose between two values.
    if (!allowed.count(name) || !seen.insert(name).second) return false;
  }
  return true;
}

// The page and the sort of a table's page; false when either cannot be read.
bool ReadView(const HttpRequest& req, TableView& view) {
  // An absent parameter leaves the view's field as the caller set it.
  if (HasParam(req, "page") && !Number(ParamValue(req, "page"), 1, 1000000, view.Page)) return false;
  return !HasParam(req, "sort") || ParseSort(ParamValue(req, "sort"), view.Sort);
}

Reply BadView() { return MessagePage(400, "Bad page or sort", "The page number or the sort cannot be read."); }

// Header lines longer than this are refused, as a proxy in front would.
constexpr std::size_t kMaxHeaderLine = 8 * 1024;

}  // namespace

int RefusalOf(const HttpRequest& req) {
  // The first check that fails decides the status: a POST with a body gets 405, not 413.
  if (req.Method != "GET" && req.Method != "HEAD") return 405;
  if (req.HeaderCount > kMaxHeaders) return 431;
  if (req.LongestHeader > kMaxHeaderLine) return 400;
  if (req.Target.size() > kMaxTarget) return 414;
  if (req.HasBody) return 413;
  if (!WellFormedEscapes(req.Target) || !QueryAllowed(req)) return 400;
  return 0;
}

bool Credentials(const std::string& header, std::string& name, std::string& password) {
  // The scheme's name is matched without regard to case (RFC 9110 11.1).
  if (header.size() < 6 || strncasecmp(header.c_str(), "Basic ", 6) != 0) return false;
  const std::string encoded = header.substr(6);
  // Base64 comes in groups of four characters; the cap of 512 keeps the decoded text to 384 bytes.
  if (encoded.empty() || encoded.size() > 512 || encoded.size() % 4 != 0) return false;
  std::string decoded(encoded.size() / 4 * 3 + 1, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                     reinterpret_cast<const unsigned char*>(encoded.data()),
                                     static_cast<int>(encoded.size()));
  if (length < 0) return false;
  decoded.resize(static_cast<std::size_t>(length));
  // EVP_DecodeBlock counts the padding as zero bytes. "YTo=" gives length 3 with one '=', so two
  // bytes are kept: "a:", the name a with an empty password.
  std::size_t padding = 0;
  for (std::size_t i = encoded.size(); i > 0 && encoded[i - 1] == '='; --i) ++padding;
  // The min keeps the size from wrapping below zero when there are more '=' than decoded bytes.
  decoded.resize(decoded.size() - std::min(padding, decoded.size()));
  // The first colon splits, so a password may hold colons and a name cannot: "a:b:c" is a with
  // b:c.
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  name = decoded.substr(0, colon);
  password = decoded.substr(colon + 1);
  return true;
}

bool SearchText(const HttpRequest& request, std::string& needle) {
  return QueryText(ParamValue(request, "q"), needle);
}

bool SearchView(const HttpRequest& request, TableView& view) {
  view.Path = "/search";
  view.Query = "q=" + QueryValue(ParamValue(request, "q"));
  return ReadView(request, view);
}

Reply Route(const HttpRequest& req) {
  const std::string& path = req.Path;
  // The matches point into req.Path, which outlives them; matching a temporary string would leave
  // them dangling.
  std::smatch m;
  static const std::regex kAllRecords("/list/(software|hardware)");
  static const std::regex kList("/list/(software|hardware)/(department|division|category)");
  static const std::regex kRecord("/record/(software|hardware)/([0-9]{1,9})(\\.pdf)?");
  static const std::regex kReport("/report/([1-8])(\\.pdf|\\.csv)?");
  // A label's QR code: /code/DB/CODE, the code percent-encoded (a slash in
  // it too), which the daemon has decoded in the path.
  static const std::regex kCode("/code/(software|hardware)/(.+)");
  const auto value = [&](const char* name) { return ParamValue(req, name); };
  if (IsApiPath(path)) return ApiReply(req);
  if (path == "/") return StartPage();
  if (path == "/reports") return ReportsPage();
  if (path == "/changes") return RecentChangesPage();
  if (path == "/favicon.ico") return Favicon();
  if (std::regex_match(path, m, kAllRecords)) {
    TableView view{path, "", {}, 1};
    if (!ReadView(req, view)) return BadView();
    return AllRecordsPage(*DatabaseOf(m[1]), view);
  }
  if (std::regex_match(path, m, kList)) {
    const records::DatabaseLayout& db = *DatabaseOf(m[1]);
    const std::string by = m[2];
    // Tested before the sort is read, so a bad sort on a list that does not exist still gets 404.
    if (by == "category" && !db.HasCategories) {
      return MessagePage(404, "No such list", "Only software records have a category.");
    }
    TableView view;
    if (!ReadView(req, view)) return BadView();
    return ListPage(db, by == "department" ? Grouping::kDepartment
                        : by == "division" ? Grouping::kDivision
                                           : Grouping::kCategory, view.Sort);
  }
  if (std::regex_match(path, m, kRecord)) {
    int slot = 0;
    // The pattern's nine digits fit an int, but it also lets 0 through, which the lower bound
    // turns into a 404.
    if (!Number(m[2], 1, 999999999, slot)) return MessagePage(404, "No such record", "No record has that number.");
    return m[3].matched ? RecordPdf(*DatabaseOf(m[1]), slot) : RecordPage(*DatabaseOf(m[1]), slot);
  }
  if (std::regex_match(path, m, kCode)) {
    std::string code;
    if (!QueryText(m[2], code)) return MessagePage(400, "Bad code", "The code cannot be read.");
    return CodeRedirect(*DatabaseOf(m[1]), code);
  }
  if (std::regex_match(path, m, kReport)) {
    // The pattern leaves one digit from 1 to 8, so stoi cannot throw.
    const int report = std::stoi(m[1]);
    reports::ReportSelection selection;
    TableView view{"/report/" + m[1].str(), "", {}, 1};
    if (!ReadView(req, view)) return BadView();
    // QueryAllowed lets every report carry a name and a category; one that this report does not
    // use is ignored here, not refused.
    if (ReportNeedsName(report) && HasParam(req, "name")) {
      std::string name;
      if (!QueryText(value("name"), name)) return MessagePage(400, "Bad name", "The name cannot be read.");
      selection.Name = reports::SelectionName(name);
    }
    if (ReportNeedsCategory(report) && HasParam(req, "category") &&
        !Number(value("category"), 1, 8, selection.Category)) {
      return MessagePage(400, "Bad category", "A category is 1 to 8.");
    }
    const std::string kind = m[2];
    // Only the PDF and CSV forms insist on a selection. Without an extension the request goes on
    // to ReportPage, even with an empty name or category 0.
    if (!kind.empty() && ((ReportNeedsName(report) && selection.Name.empty()) ||
                          (ReportNeedsCategory(report) && selection.Category == 0))) {
      return MessagePage(400, "Selection missing", "This report needs a name or a category.");
    }
    if (kind == ".pdf") return ReportPdf(report, selection);
    if (kind == ".csv") return ReportCsv(report, selection);
    // Built from the selection rather than from the request, so ignored parameters are not carried
    // along.
    view.Query = SelectionQuery(report, selection);
    return ReportPage(report, selection, view);
  }
  return MessagePage(404, "Not found", "There is no such page.");
}

}  // namespace serve
