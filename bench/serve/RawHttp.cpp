/*
 * Get sends a request and parses the answer through Line, Chunks and Body, which all take bytes
 * from the window between begin_ and end_ and call Fill when it runs short. Each answer has to be
 * consumed to its last byte, because the next one on the same connection is read from where begin_
 * stops. Whatever breaks that framing closes the socket, and the following Get connects afresh.
 */
#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace bench {

namespace {

constexpr std::size_t kBuffer = 256 * 1024;

bool HeaderIs(const std::string& line, const char* name, std::string& value) {
  const std::size_t length = std::strlen(name);
  // The size test comes first so that line[length] is a valid index; the colon test keeps a longer
  // header name with the same beginning from matching.
  if (line.size() <= length || line[length] != ':' || strncasecmp(line.data(), name, length) != 0) return false;
  std::size_t at = length + 1;
  while (at < line.size() && line[at] == ' ') ++at;
  value = line.substr(at);
  return true;
}

}  // namespace

RawHttp::RawHttp(int port) : port_(port), buffer_(kBuffer) {}

RawHttp::~RawHttp() { Close(); }

bool RawHttp::Open() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  // Bytes left from an earlier connection must not be read as the start of a new answer.
  begin_ = end_ = 0;
  return true;
}

void RawHttp::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool RawHttp::Fill() {
  if (begin_ == end_) begin_ = end_ = 0;
  // Only a window that reaches the buffer's end is moved to the front, so most reads need no
  // copying.
  if (end_ == buffer_.size()) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    const ssize_t n = recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

bool RawHttp::Line(std::string& line) {
  for (;;) {
    // Computed anew on each pass, since Fill may have moved the bytes.
    const char* start = buffer_.data() + begin_;
    const void* newline = std::memchr(start, '\n', end_ - begin_);
    if (newline != nullptr) {
      const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
      line.assign(start, length > 0 && start[length - 1] == '\r' ? length - 1 : length);
      // Skips the newline too: for "abc\r\n" length is 4, the line gets 3 characters and begin_
      // moves by 5.
      begin_ += length + 1;
      return true;
    }
    // A line may not reach half the buffer (128 KiB) without a newline, which also guarantees that
    // Fill has room to read into.
    if (end_ - begin_ >= buffer_.size() / 2 || !Fill()) return false;
  }
}

// Takes `n` body bytes, looking for the text in them and across the seams.
bool RawHttp::Body(std::size_t n, Answer& answer, std::string_view look_for) {
  while (n > 0) {
    if (begin_ == end_ && !Fill()) return false;
    const std::size_t take = std::min(n, end_ - begin_);
    const std::string_view piece(buffer_.data() + begin_, take);
    if (!look_for.empty() && !answer.Holds) {
      // One byte less than the text, the most a piece can hold of an unfinished match: for
      // "</html>" 6 bytes are kept, so "</ht" followed by "ml>" is found in the seam.
      const std::size_t keep = look_for.size() - 1;
      std::string seam = tail_;
      seam.append(piece.substr(0, std::min(piece.size(), keep)));
      answer.Holds = seam.find(look_for) != std::string::npos || piece.find(look_for) != std::string_view::npos;
      seam = tail_;
      seam.append(piece.substr(piece.size() - std::min(piece.size(), keep)));
      tail_ = seam.substr(seam.size() - std::min(seam.size(), keep));
    }
    answer.Bytes += take;
    begin_ += take;
    n -= take;
  }
  return true;
}

bool RawHttp::Chunks(Answer& answer, std::string_view look_for) {
  std::string line;
  for (;;) {
    if (!Line(line)) return false;
    char* end = nullptr;
    // Sizes are hexadecimal ("1f4" is 500), and parsing stops at a chunk extension.
    const unsigned long long size = std::strtoull(line.c_str(), &end, 16);
    if (end == line.c_str()) return false;
    if (size == 0) break;
    if (!Body(static_cast<std::size_t>(size), answer, look_for) || !Line(line) || !line.empty()) return false;
  }
  do {  // trailers, then the empty line
    if (!Line(line)) return false;
  } while (!line.empty());
  return true;
}

RawHttp::Answer RawHttp::Get(const std::string& target, std::string_view look_for) {
  Answer answer;
  if (fd_ < 0 && !Open()) return answer;
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    Close();
    return answer;
  }
  std::string line, value;
  int status = 0;
  bool chunked = false, closes = false;
  std::size_t length = 0;
  if (!Line(line) || line.rfind("HTTP/1.1 ", 0) != 0) {
    Close();
    return answer;
  }
  status = std::atoi(line.c_str() + 9);
  for (;;) {
    if (!Line(line)) {
      Close();
      return answer;
    }
    if (line.empty()) break;
    if (HeaderIs(line, "Content-Length", value)) length = std::strtoull(value.c_str(), nullptr, 10);
    if (HeaderIs(line, "Transfer-Encoding", value)) chunked = value.find("chunked") != std::string::npos;
    if (HeaderIs(line, "Connection", value)) closes = strcasecmp(value.c_str(), "close") == 0;
  }
  tail_.clear();
  if (!(chunked ? Chunks(answer, look_for) : Body(length, answer, look_for))) {
    Close();
    return answer;
  }
  if (closes) Close();
  // Set last, so an answer that broke off midway keeps status 0 even if Bytes was already counted.
  answer.Status = status;
  return answer;
}

}  // namespace bench
