/*
 * Turns entries into journal lines and back, and computes the hashes that chain the lines. The
 * writer puts the members out by hand in a fixed order with the two hashes last, so the hash
 * functions can work by counting bytes from the line's end, while decoding goes through the JSON
 * parser. The caller sets Prev before encoding; Hash is filled in by it. The hash covers the bytes
 * exactly as written, so a change to the order or the escaping changes the hash of the same entry.
 */
#include "journal/Entry.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "journal/Sha256.h"

namespace journal {

namespace {

// `plain` is where the run not yet copied starts: for a"b the loop copies a, then the escaped
// quote, and b follows after the loop.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  // Runs of characters that need no escape go in whole.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be escaped
    // as control characters; with it UTF-8 text passes unchanged.
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += escaped;
      }
    }
  }
  out.append(text.substr(plain));
  out += '"';
}

void AppendMember(std::string& out, const char* name, std::string_view text) {
  out += '"';
  out += name;
  out += "\":";
  AppendQuoted(out, text);
  out += ',';
}

void AppendMember(std::string& out, const char* name, std::int64_t number) {
  out += '"';
  out += name;
  out += "\":";
  out += std::to_string(number);
  out += ',';
}

constexpr std::string_view kPrevHead = ",\"prev\":\"";
constexpr std::string_view kHashHead = "\",\"hash\":\"";

}  // namespace

bool ChangesRecord(const Entry& entry) {
  for (const char* action : {kAdd, kUpdate, kDelete, kUndelete, kRevert, kFound, kFoundDeleted}) {
    if (entry.Action == action) return true;
  }
  return false;
}

// This and FoundInUse also give true for on, prune and unmade, so the answer means something just
// for entries that ChangesRecord accepts.
bool LeavesInUse(const Entry& entry) { return entry.Action != kDelete && entry.Action != kFoundDeleted; }

// A found entry holds the whole record, as an add does: what was there before
// does not count.
bool FoundInUse(const Entry& entry) {
  return entry.Action != kAdd && entry.Action != kUndelete && entry.Action != kFound &&
         entry.Action != kFoundDeleted;
}

std::string JsonQuoted(std::string_view text) {
  std::string out;
  AppendQuoted(out, text);
  return out;
}

std::string HashOfLine(std::string_view line) {
  // A shorter line would make the subtraction below wrap to a huge length.
  if (line.size() < kHashTail) return "";
  Sha256 sha;
  sha.Add(line.data(), line.size() - kHashTail);
  return sha.Hex();
}

// The tail is 9 + 64 + 10 + 64 + 2 = 149 bytes, and at least one must come before it. The digits
// themselves are not checked. Both results point into the line's own bytes, and are left as they
// were on false.
bool ReadChainLinks(std::string_view line, std::string_view& prev, std::string_view& hash) {
  // ..."prev":"<64>","hash":"<64>"}
  const std::size_t tail = kPrevHead.size() + 64 + kHashHead.size() + 64 + 2;
  if (line.size() < tail + 1 || line.substr(line.size() - 2) != "\"}") return false;
  const std::string_view end = line.substr(line.size() - tail);
  if (end.substr(0, kPrevHead.size()) != kPrevHead) return false;
  if (end.substr(kPrevHead.size() + 64, kHashHead.size()) != kHashHead) return false;
  prev = end.substr(kPrevHead.size(), 64);
  hash = end.substr(kPrevHead.size() + 64 + kHashHead.size(), 64);
  return true;
}

std::string EncodeLine(Entry& entry) {
  std::string line;
  AppendLine(entry, line);
  return line;
}

void AppendLine(Entry& entry, std::string& out) {
  const std::size_t start = out.size();
  std::string& line = out;
  line += "{";
  AppendMember(line, "seq", entry.Seq);
  AppendMember(line, "time", entry.Time);
  AppendMember(line, "user", entry.User);
  AppendMember(line, "host", entry.Host);
  AppendMember(line, "program", entry.Program);
  AppendMember(line, "pid", entry.Pid);
  AppendMember(line, "action", entry.Action);
  AppendMember(line, "code", entry.Code);
  if (!entry.Was.empty()) AppendMember(line, "was", entry.Was);
  AppendMember(line, "slot", entry.Slot);
  AppendMember(line, "of", entry.Of);
  line += "\"changes\":[";
  for (std::size_t i = 0; i < entry.Changes.size(); ++i) {
    if (i != 0) line += ',';
    line += '{';
    AppendMember(line, "field", entry.Changes[i].Field);
    AppendMember(line, "old", entry.Changes[i].Old);
    // Written by hand because AppendMember ends with a comma, and this is the object's last
    // member.
    line += "\"new\":";
    AppendQuoted(line, entry.Changes[i].New);
    line += '}';
  }
  line += ']';
  line += kPrevHead;
  // Goes in unescaped; unless it is 64 characters long, ReadChainLinks will not find the heads
  // where it looks for them.
  line += entry.Prev;
  line += '"';
  Sha256 sha;
  // Counted from `start`, because `out` may already hold earlier lines. It must come after prev's
  // closing quote and before the hash member, which are the bytes HashOfLine takes.
  sha.Add(line.data() + start, line.size() - start);
  entry.Hash = sha.Hex();
  line += ",\"hash\":\"";
  line += entry.Hash;
  line += "\"}";
}

bool DecodeLine(std::string_view line, Entry& entry, std::string& error) {
  const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    error = "not a JSON object";
    return false;
  }
  try {
    // The members are filled in one by one, so a missing one leaves the entry partly filled when
    // false is returned.
    entry = Entry{};
    entry.Seq = value.at("seq").get<std::int64_t>();
    entry.Time = value.at("time").get<std::string>();
    entry.User = value.at("user").get<std::string>();
    entry.Host = value.at("host").get<std::string>();
    entry.Program = value.at("program").get<std::string>();
    entry.Pid = value.at("pid").get<std::int64_t>();
    entry.Action = value.at("action").get<std::string>();
    entry.Code = value.at("code").get<std::string>();
    if (value.contains("was")) entry.Was = value.at("was").get<std::string>();
    entry.Slot = value.at("slot").get<std::int32_t>();
    entry.Of = value.at("of").get<std::int64_t>();
    for (const nlohmann::json& change : value.at("changes")) {
      entry.Changes.push_back({change.at("field").get<std::string>(), change.at("old").get<std::string>(),
                               change.at("new").get<std::string>()});
    }
    entry.Prev = value.at("prev").get<std::string>();
    entry.Hash = value.at("hash").get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    error = std::string("a member is missing or of the wrong kind (") + e.what() + ")";
    return false;
  }
  return true;
}

}  // namespace journal
