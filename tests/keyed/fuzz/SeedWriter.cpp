// Writes the fuzz target's seed corpus: sound data files and indexes of a
// few shapes (empty, one leaf, two and three levels, with and without
// duplicates, both key lengths), each with a short script.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "keyed/Keyed.h"
#include "platform/Console.h"
#include "platform/MemoryBackend.h"
#include "tests/keyed/fuzz/FuzzInput.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

// Builds a data file and an index for each shape in a scratch directory, then packs the bytes of
// both with a flags byte and a shared script into one seed file. A round creates, fills and thins
// the files, and closes both before reading them back. Seeds land in the directory named by the
// single argument.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  namespace fs = std::filesystem;
  // Made absolute before the scratch directory is set up, so a relative argument is taken from the
  // directory the program was started in.
  const fs::path out = fs::absolute(argv[1]);
  fs::create_directories(out);
  const test_support::CurrentTempDir work("keyed-seeds");
  platform::MemoryBackend backend;
  platform::UseBackend(&backend);
  struct Shape {
    const char* name;
    int keys;
    std::uint8_t keyLength;
    bool duplicates;
    int deletes;
  };
  const Shape shapes[] = {{"empty20", 0, 20, false, 0}, {"leaf15dups", 20, 15, true, 3},
                          {"two20", 70, 20, false, 10}, {"two15dups", 90, 15, true, 30},
                          {"three15", 2300, 15, false, 0}};
  const std::string script = std::string("\x00\x05\x03" "ABC" "\x05\x07\x02\x09\x0a\x03\x02\x05\x04\x01\x04\x0b\x0c\x05", 22);
  for (const Shape& s : shapes) {
    keyed::InitKit();
    keyed::DataFile data;
    keyed::IndexFile index;
    keyed::MakeFile(data, "f.dat", keyed_fuzz::kDataRecordSize);
    keyed::MakeIndex(index, "f.ix", s.keyLength, s.duplicates);
    std::string record(keyed_fuzz::kDataRecordSize, '\0');
    for (int i = 0; i < s.keys; ++i) {
      std::int32_t n = 0;
      if (i < 30) keyed::AddRec(data, n, record.data());
      // Without duplicates the keys are distinct but out of order, since 7919 and 10007 are primes
      // and i stays below 10007: 0, 7919, 5831 and so on. With duplicates only "0" to "6" occur.
      std::string key = std::to_string(s.duplicates ? i % 7 : i * 7919 % 10007);
      n = i + 1;
      keyed::AddKey(index, n, key);
    }
    // The deletes field bounds i and is not a count: 10 removes records 1, 4, 7 and 10, while 3
    // removes just record 1. Their keys stay in the index.
    for (int i = 0; i < s.deletes && i < 30; i += 3) keyed::DeleteRec(data, i + 1);
    keyed::CloseIndex(index);
    keyed::CloseFile(data);
    const std::uint8_t flags = static_cast<std::uint8_t>((s.duplicates ? 1 : 0) | (s.keyLength == 15 ? 2 : 0));
    std::ofstream(out / s.name, std::ios::binary) << keyed_fuzz::PackInput(flags, test_support::ReadFile("f.dat"),
                                                                      test_support::ReadFile("f.ix"), script);
  }
  return 0;
}
