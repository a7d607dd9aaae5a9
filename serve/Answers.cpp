/*
 * Turns the server's replies and refusals into HTTP answers with one common set of headers.
 * Refusal builds its reply, as an API error or an HTML page depending on the path, and sends it
 * through AnswerOf like any other, then adds the headers that belong to single statuses.
 */
#include "serve/Answers.h"

#include "serve/Api.h"
#include "serve/Html.h"

namespace serve {

namespace {

struct RefusalText {
  int Status;
  const char* Title;
  const char* Text;
};

constexpr RefusalText kRefusals[] = {
    {400, "Bad request", "The request cannot be read: a malformed target, query or header."},
    {401, "Login needed", "This inventory needs the login of one of its users."},
    {405, "Method not allowed", "Only GET and HEAD are answered."},
    {413, "Body not allowed", "A request with a body is refused: the server only reads."},
    {414, "Target too long", "The request target is over 1,024 bytes."},
    {429, "Too many failed logins", "Too many failed logins from this address: try again later."},
    {431, "Too many headers", "The request has too many header lines."},
    {503, "Stopping", "The server is stopping."},
};

// A status without an entry gets the text of the first row, so the 400 row must stay first.
const RefusalText& TextOf(int status) {
  for (const RefusalText& text : kRefusals) {
    if (text.Status == status) return text;
  }
  return kRefusals[0];
}

}  // namespace

HttpAnswer AnswerOf(Reply reply) {
  HttpAnswer answer;
  answer.Status = reply.Status;
  // This policy lets a page load only stylesheets from this server and send forms only to it. A
  // page that needs a script, an image or an inline style would require a change here.
  answer.Headers = {{"Content-Type", reply.ContentType},
                    {"X-Content-Type-Options", "nosniff"},
                    {"Content-Security-Policy", "default-src 'none'; style-src 'self'; form-action 'self'"},
                    {"Cache-Control", "no-store"}};
  if (!reply.Download.empty()) {
    answer.Headers.emplace_back("Content-Disposition", std::string(reply.Inline ? "inline" : "attachment") +
                                                           "; filename=\"" + reply.Download + "\"");
  }
  if (!reply.Location.empty()) answer.Headers.emplace_back("Location", reply.Location);
  answer.Body = std::move(reply.Body);
  answer.Stream = std::move(reply.Stream);
  return answer;
}

HttpAnswer Refusal(int status, const HttpRequest& request, int retrySeconds) {
  const RefusalText& text = TextOf(status);
  Reply reply;
  if (IsApiPath(request.Path)) {
    reply = ApiError(status, text.Text);
  } else {
    reply.Body = PageHtml(text.Title, "QEL", std::string("<p>") + text.Text + "</p>\n");
  }
  // Set for both branches, so an unlisted status keeps its own number even though its text is that
  // of 400.
  reply.Status = status;
  HttpAnswer answer = AnswerOf(std::move(reply));
  // AnswerOf assigns the whole header list, so these additions have to come after it.
  if (status == 405) answer.Headers.emplace_back("Allow", "GET, HEAD");
  if (status == 401) answer.Headers.emplace_back("WWW-Authenticate", "Basic realm=\"QEL\", charset=\"UTF-8\"");
  // A wait of 0 or less means no time is known, and the header is left out.
  if (status == 429 && retrySeconds > 0) answer.Headers.emplace_back("Retry-After", std::to_string(retrySeconds));
  return answer;
}

}  // namespace serve
