// The engines the benchmark drives, behind one small interface: ordered
// keys (1..20 bytes) with a 32-bit record number, and fixed 498-byte
// records by number. Each engine opens at one of three durabilities, so
// that the tables compare like with like.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

enum class Durability {
  // Each peer as its users tune it for speed: whatever it writes reaches
  // the system at commit, synced or not as the engine does by default
  // when told to go fast.
  kBest,
  // Every commit synced to disk, for every engine.
  kSyncAtCommit,
  // Every appended record outlives the program's death on its own, without
  // a sync: a committed transaction per record where the engine needs one.
  kEachRecord,
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual const char* Name() const = 0;
  // The settings Open takes at that durability, in words, for the output.
  virtual std::string Settings(Durability durability) const = 0;
  // Keys: create, insert all (committed at the end), look up, scan.
  virtual void Open(const std::string& dir, Durability durability) = 0;
  virtual void Insert(std::string_view key, std::int32_t record) = 0;
  virtual void Commit() = 0;
  virtual bool Find(std::string_view key, std::int32_t* record) = 0;
  virtual long long Scan() = 0;  // entries visited in order
  // Records: append and read by number (1 and up).
  virtual std::int32_t AddRecord(const void* record) = 0;
  virtual void GetRecord(std::int32_t number, void* record) = 0;
  virtual void Close() = 0;
};

constexpr int kRecordSize = 498;

std::vector<std::unique_ptr<Engine>> AllEngines();

}  // namespace bench
