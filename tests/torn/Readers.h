// The readers of the torn-record test: each reads the data set beside the
// writer once and hands back what it put out, a text per record, for the
// test to look for records that mix the two versions.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace torn {

// What one run of a reader put out: a text per record, or how it failed.
struct ReadOut {
  bool Done = false;
  std::string Failure;
  std::vector<std::string> Records;
};

// Which records a reader puts out, for the test to hold it to.
enum class Covers {
  kEveryRecordOnce,     // each record once, its code in its text
  kSomeRecordsOnce,     // some of them, none twice (at least one in some run)
  kEveryRecordCounted,  // a text per record, without its code (a tally)
};

// Where the readers find the data set: its folder, the records it holds
// (slots 1 .. Records), and the port of a qel serve of it.
struct Site {
  std::string Directory;
  int Records = 0;
  int ServePort = 0;
};

struct Reader {
  const char* Name;
  Covers What;
  std::function<ReadOut(const Site& site)> Read;
};

// qel serve's pages and downloads of the hardware records (ServeReaders.cpp).
std::vector<Reader> ServeReaders();

}  // namespace torn
