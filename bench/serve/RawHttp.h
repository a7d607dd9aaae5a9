// The benchmark's HTTP/1.1 client: one keep-alive connection on loopback,
// a GET at a time, the body read into a fixed buffer and thrown away
// (counted, and looked at only for a text asked for). A client that builds
// strings of every header and body costs its core about what the server's
// answer does, so on a machine with few cores it would measure itself; this
// one costs a few system calls per answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class RawHttp {
 public:
  explicit RawHttp(int port);
  ~RawHttp();
  RawHttp(const RawHttp&) = delete;
  RawHttp& operator=(const RawHttp&) = delete;

  struct Answer {
    int Status = 0;       // 0: the connection failed or the answer could not be read
    std::size_t Bytes = 0;  // of the body (after taking the chunks apart)
    bool Holds = false;   // the body holds the text Get was given
  };
  // A connection that fails is opened again for the next request.
  Answer Get(const std::string& target, std::string_view look_for = {});

 private:
  bool Open();
  void Close();
  // Reads what the connection has next after the bytes not yet taken.
  bool Fill();
  bool Line(std::string& line);
  bool Body(std::size_t n, Answer& answer, std::string_view look_for);
  bool Chunks(Answer& answer, std::string_view look_for);

  int port_;
  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // bytes read but not yet taken
  std::string tail_;                 // the body's last bytes, for a text across two reads
};

}  // namespace bench
