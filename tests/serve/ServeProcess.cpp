/*
 * Sends a request byte for byte over a plain IPv4 socket and collects the answer until the server
 * closes the connection; a failed bind or connect gives an empty string.
 */
#include "tests/serve/ServeProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servetest {

std::string ServeProcess::RawFrom(const std::string& source, const std::string& request, bool halfClose) const {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (!source.empty()) {
    sockaddr_in from{};
    // The port stays 0, so the system picks a free one.
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    if (bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(sock);
      return "";
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  inet_pton(AF_INET, host_.c_str(), &address.sin_addr);
  std::string answer;
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::size_t sent = 0;
    while (sent < request.size()) {
      // A send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a connection
      // closed early into an error instead of a SIGPIPE that would end the test, and an answer
      // already sent can still be read.
      const ssize_t n = send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (halfClose) shutdown(sock, SHUT_WR);
    char buffer[4096];
    for (ssize_t n; (n = recv(sock, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  }
  close(sock);
  return answer;
}

}  // namespace servetest
