// The engines the benchmark drives, behind one small interface: ordered
// keys (1..20 bytes) with a 32-bit record number, and fixed 498-byte
// records by number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class Engine {
 public:
  virtual ~Engine() = default;
  virtual const char* Name() const = 0;
  // Keys: create, insert all (committed at the end), look up, scan.
  virtual void Open(const std::string& dir) = 0;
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
