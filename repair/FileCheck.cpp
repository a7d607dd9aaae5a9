/*
 * Checks the bytes of a data or index file already in memory and collects sentences on what breaks
 * the format. Both checks cut the bytes into whole records, read record 0 and walk the free chain
 * from its FreeHead. For a data file the in-use markers are read before that walk, which stops at
 * a record in use. For an index the chain's pages are marked before the tree is walked, so that a
 * page claimed by both is noticed, and a last pass finds the pages claimed by neither.
 */
#include "repair/FileCheck.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <unordered_set>

#include "repair/Coding.h"
#include "repair/DatabaseLayout.h"

namespace repair {

namespace {

// After 5 bytes of item count and left link come 64 slots of keyLength + 9 bytes, which is the
// page size CheckIndexFile computes: 5 + 64 * 19 = 1221 for 10-byte keys.
constexpr int kPageItems = 64;
constexpr int kMinFill = 32;
// A tree of order 32 deeper than this would hold more keys than 32-bit
// record numbers can name; anything deeper is a damaged (looping) file.
constexpr int kMaxDepth = 16;

std::string Num(long long n) { return std::to_string(n); }

bool EntryLess(const Entry& a, const Entry& b) {
  int c = CompareKeys(a.Key, b.Key);
  if (c != 0) return c < 0;
  return a.Record < b.Record;
}

struct Header {
  std::int32_t FreeHead = 0;
  std::int32_t FreeCount = 0;
  std::int32_t RootPage = 0;
  std::int16_t RecordSize = 0;
  bool PaddingZero = true;
};

// Reads 14 bytes without a length check, so the caller must make sure that a whole header record
// is there; both checks return early when the record count is 0.
Header ReadHeader(const Bytes& bytes, int recordSize) {
  Header h;
  h.FreeHead = DecodeInt32(&bytes[0]);
  h.FreeCount = DecodeInt32(&bytes[4]);
  h.RootPage = DecodeInt32(&bytes[8]);
  h.RecordSize = DecodeInt16(&bytes[12]);
  for (int i = 14; i < recordSize; ++i) {
    if (bytes[i] != 0) {
      h.PaddingZero = false;
      break;
    }
  }
  return h;
}

// Walks a free chain whose links are the first 4 bytes of each member.
// `inUse` (may be empty) tells which records may not be in the chain.
struct ChainWalk {
  std::vector<std::int32_t> Members;
  bool Broken = false;
};

// Follows the links from `head` until -1. The first link that is out of range, repeated or in use
// is reported and ends the walk with Broken set, leaving in Members the good part before it. As no
// member can come twice, even looping links end the walk.
ChainWalk WalkFreeChain(const std::string& name, const char* what, const Bytes& bytes,
                        int recordSize, std::int32_t recordCount, std::int32_t head,
                        const std::function<bool(std::int32_t)>& isInUse, ProblemList& problems) {
  ChainWalk walk;
  std::unordered_set<std::int32_t> seen;
  std::int32_t current = head;
  while (current != -1) {
    // The range test comes first, because isInUse and the decoding below index by `current`. 0
    // fails as well, since record 0 is the header.
    if (current < 1 || current >= recordCount) {
      problems.Add(name + ": the free chain links to " + what + " " + Num(current) +
                   ", outside the file (" + what + "s 1 to " + Num(recordCount - 1) + ")");
      walk.Broken = true;
      break;
    }
    if (!seen.insert(current).second) {
      problems.Add(name + ": the free chain runs in a circle at " + what + " " + Num(current));
      walk.Broken = true;
      break;
    }
    if (isInUse && isInUse(current)) {
      problems.Add(name + ": the free chain reaches " + what + " " + Num(current) +
                   ", which is in use (the next add would overwrite it)");
      walk.Broken = true;
      break;
    }
    walk.Members.push_back(current);
    current = DecodeInt32(&bytes[static_cast<std::size_t>(current) * recordSize]);
  }
  return walk;
}

}  // namespace

void SortEntries(std::vector<Entry>* entries) {
  std::sort(entries->begin(), entries->end(), EntryLess);
}

ProblemList::~ProblemList() {
  // With a limit of 40 and 45 problems added, 40 sentences stand and this line tells of 5 more; at
  // exactly 40 nothing is appended.
  if (count_ > limit_) {
    out_->push_back("... and " + Num(count_ - limit_) + " more problems of this kind");
  }
}

void ProblemList::Add(std::string problem) {
  if (count_ < limit_) out_->push_back(std::move(problem));
  ++count_;
}

std::string ShowKey(const std::string& key) {
  std::string out = "\"";
  // Taken as unsigned, byte 0x80 prints as \x80; a negative char would widen to FFFFFF80.
  for (unsigned char c : key) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    }
  }
  return out + "\"";
}

DataFileCheck CheckDataFile(const std::string& name, const Bytes& bytes, int recordSize) {
  DataFileCheck check;
  ProblemList problems(&check.Problems, 40);
  // 1050 bytes of 100-byte records give RecordCount 10 (the header and records 1 to 9) and a tail
  // of 50 bytes, which no later step reads.
  check.RecordCount = static_cast<std::int32_t>(bytes.size() / recordSize);
  check.PartialTailBytes = bytes.size() % recordSize;
  if (check.PartialTailBytes != 0) {
    problems.Add(name + ": the file is " + Num(bytes.size()) + " bytes long, not a whole number of " +
                 Num(recordSize) + "-byte records (a partial record of " +
                 Num(check.PartialTailBytes) + " bytes at the end)");
  }
  if (check.RecordCount == 0) {
    problems.Add(name + ": the file is too short to hold its header record");
    check.HeaderWrong = true;
    return check;
  }
  Header header = ReadHeader(bytes, recordSize);
  if (header.RecordSize != recordSize) {
    problems.Add(name + ": the header gives record size " + Num(header.RecordSize) + ", not " +
                 Num(recordSize));
    check.HeaderWrong = true;
    check.RecordSizeWrong = true;
  }
  if (header.RootPage != 0) {
    problems.Add(name + ": the header's RootPage is " + Num(header.RootPage) +
                 "; a data file has 0 there");
    check.HeaderWrong = true;
  }
  if (!header.PaddingZero) {
    problems.Add(name + ": the header record is not zero after its first 14 bytes");
    check.HeaderWrong = true;
  }

  // Has to be complete before the chain walk below asks it. Entry 0 is the header's and stays
  // false; the walk turns 0 away by its range test.
  std::vector<bool> inUse(check.RecordCount, false);
  for (std::int32_t n = 1; n < check.RecordCount; ++n) {
    if (DecodeInt32(&bytes[static_cast<std::size_t>(n) * recordSize]) == 0) {
      inUse[n] = true;
      check.InUse.push_back(n);
    } else {
      check.Deleted.push_back(n);
    }
  }

  ChainWalk walk = WalkFreeChain(
      name, "record", bytes, recordSize, check.RecordCount, header.FreeHead,
      [&](std::int32_t n) { return inUse[n]; }, problems);
  check.ValidChainPrefix = walk.Members;
  if (walk.Broken) check.ChainWrong = true;
  const auto chainLength = static_cast<std::int32_t>(walk.Members.size());
  // After a broken walk the length covers only the good part, so comparing it with FreeCount would
  // say nothing about the header.
  if (!walk.Broken && header.FreeCount != chainLength) {
    problems.Add(name + ": the header's FreeCount is " + Num(header.FreeCount) +
                 " but the free chain holds " + Num(chainLength) + " records");
    check.HeaderWrong = true;
  }
  std::vector<bool> inChain(check.RecordCount, false);
  for (std::int32_t n : walk.Members) inChain[n] = true;
  {
    ProblemList unchained(&check.Problems, 10);
    // Once the walk has broken off, deleted records beyond the break show up here too; the
    // separate limit keeps them to 10 sentences.
    for (std::int32_t n : check.Deleted) {
      if (!inChain[n]) {
        unchained.Add(name + ": record " + Num(n) +
                      " is marked deleted but is not in the free chain");
        check.ChainWrong = true;
      }
    }
  }
  if (check.ChainWrong) check.HeaderWrong = true;
  return check;
}

IndexFileCheck CheckIndexFile(const std::string& name, const Bytes& bytes, int keyLength,
                              bool duplicates, std::int32_t dataRecordCount) {
  IndexFileCheck check;
  ProblemList problems(&check.Problems, 40);
  const int pageSize = 64 * keyLength + 581;
  const int itemSize = keyLength + 9;
  const auto recordCount = static_cast<std::int32_t>(bytes.size() / pageSize);
  if (bytes.size() % pageSize != 0) {
    problems.Add(name + ": the file is " + Num(bytes.size()) + " bytes long, not a whole number of " +
                 Num(pageSize) + "-byte pages");
  }
  if (recordCount == 0) {
    problems.Add(name + ": the file is too short to hold its header record");
    return check;
  }
  check.Pages = recordCount - 1;
  Header header = ReadHeader(bytes, pageSize);
  if (header.RecordSize != pageSize) {
    check.PageSizeWrong = true;
    problems.Add(name + ": the header gives page size " + Num(header.RecordSize) + ", not " +
                 Num(pageSize) + " (key length " + Num(keyLength) + ")");
  }
  if (!header.PaddingZero) {
    problems.Add(name + ": the header record is not zero after its first 14 bytes");
  }

  // Pages carry no in-use marker, so no test is passed; a page both free and in the tree is found
  // through `state` below.
  ChainWalk walk = WalkFreeChain(name, "page", bytes, pageSize, recordCount, header.FreeHead,
                                 nullptr, problems);
  check.FreePages = static_cast<std::int32_t>(walk.Members.size());
  if (!walk.Broken && header.FreeCount != check.FreePages) {
    problems.Add(name + ": the header's FreeCount is " + Num(header.FreeCount) +
                 " but the free chain holds " + Num(check.FreePages) + " pages");
  }
  std::vector<char> state(recordCount, 0);  // 0 unseen, 1 free, 2 in tree
  for (std::int32_t p : walk.Members) state[p] = 1;

  // RootPage 0 stands for an empty index. With a root outside the file nothing is walked, and the
  // pages not in the free chain are then reported by the last loop.
  if (header.RootPage != 0 && (header.RootPage < 1 || header.RootPage >= recordCount)) {
    problems.Add(name + ": the root page " + Num(header.RootPage) + " lies outside the file");
  } else if (header.RootPage != 0) {
    int leafDepth = 0;
    // Walks the subtree at `page`, bounded by kMaxDepth and by `state`, which is set before
    // descending so that a link back to an ancestor counts as a second visit. A page left early
    // adds no entries, and pages reachable only through it are reported as unclaimed at the end.
    std::function<void(std::int32_t, int)> visit = [&](std::int32_t page, int depth) {
      if (depth > kMaxDepth) {
        problems.Add(name + ": the tree is deeper than " + Num(kMaxDepth) + " levels at page " +
                     Num(page));
        return;
      }
      if (page < 1 || page >= recordCount) {
        problems.Add(name + ": a child link names page " + Num(page) + ", outside the file");
        return;
      }
      if (state[page] == 1) {
        problems.Add(name + ": page " + Num(page) + " is both in the tree and in the free chain");
        return;
      }
      if (state[page] == 2) {
        problems.Add(name + ": page " + Num(page) + " is reached twice in the tree");
        return;
      }
      state[page] = 2;
      const unsigned char* p = &bytes[static_cast<std::size_t>(page) * pageSize];
      int items = p[0];
      // The count is a byte and can say up to 255, but 64 items already fill the page; reading
      // more would run into the next page or past the end of the bytes.
      if (items > kPageItems) {
        problems.Add(name + ": page " + Num(page) + " claims " + Num(items) +
                     " items; a page holds at most 64");
        return;
      }
      bool isRoot = page == header.RootPage;
      if (isRoot && items == 0) {
        problems.Add(name + ": the root page " + Num(page) + " holds no item");
      } else if (!isRoot && items < kMinFill) {
        problems.Add(name + ": page " + Num(page) + " holds " + Num(items) +
                     " items; a page other than the root needs at least 32");
      }
      // A page of n items has n + 1 links: the left child and one right child per item. With 3
      // items, 4 zero links make a leaf and none makes an inner page; 1 to 3 are a mix, and its
      // children are not followed.
      std::int32_t left = DecodeInt32(p + 1);
      int zeroLinks = left == 0 ? 1 : 0;
      for (int i = 0; i < items; ++i) {
        if (DecodeInt32(p + 5 + i * itemSize + 4) == 0) ++zeroLinks;
      }
      bool leaf = zeroLinks == items + 1;
      if (!leaf && zeroLinks != 0) {
        problems.Add(name + ": page " + Num(page) + " mixes child links with empty ones");
        return;
      }
      if (leaf) {
        if (leafDepth == 0) {
          leafDepth = depth;
        } else if (depth != leafDepth) {
          problems.Add(name + ": page " + Num(page) + " is a leaf at depth " + Num(depth) +
                       " while other leaves are at depth " + Num(leafDepth));
        }
      }
      auto emit = [&](int i) {
        const unsigned char* item = p + 5 + i * itemSize;
        Entry entry;
        entry.Record = DecodeInt32(item);
        int length = item[8];
        // Cut to keyLength so that the key is read from its own slot only; the entry is still kept
        // and compared.
        if (length > keyLength) {
          problems.Add(name + ": page " + Num(page) + " item " + Num(i + 1) + " has key length " +
                       Num(length) + ", above " + Num(keyLength));
          length = keyLength;
        }
        entry.Key.assign(reinterpret_cast<const char*>(item + 9), length);
        if (entry.Record < 1 || entry.Record >= dataRecordCount) {
          problems.Add(name + ": page " + Num(page) + " item " + Num(i + 1) + " names record " +
                       Num(entry.Record) + ", outside the data file");
        }
        check.Entries.push_back(entry);
        const std::size_t count = check.Entries.size();
        // Neighbours in the walk are compared across page borders too. With duplicates, key A of
        // record 7 after key A of record 3 is in order and the reverse is not; without them either
        // is reported, as keys must rise strictly.
        if (count >= 2) {
          const Entry* previous = &check.Entries[count - 2];
          const Entry& current = check.Entries[count - 1];
          int c = CompareKeys(previous->Key, current.Key);
          bool ordered = duplicates ? (c < 0 || (c == 0 && previous->Record < current.Record))
                                    : c < 0;
          if (!ordered) {
            problems.Add(name + ": keys out of order at page " + Num(page) + " item " +
                         Num(i + 1) + ": " + ShowKey(current.Key) + " (record " +
                         Num(current.Record) + ") after " + ShowKey(previous->Key) +
                         " (record " + Num(previous->Record) + ")");
          }
        }
      };
      // What lies under the left link sorts before the first item, and what lies under an item's
      // right link sorts between it and the next item, so this order yields ascending keys from a
      // well-formed tree.
      if (!leaf) visit(left, depth + 1);
      for (int i = 0; i < items; ++i) {
        emit(i);
        if (!leaf) visit(DecodeInt32(p + 5 + i * itemSize + 4), depth + 1);
      }
      check.Depth = std::max(check.Depth, depth);
    };
    visit(header.RootPage, 1);
  }
  ProblemList leaked(&check.Problems, 5);
  for (std::int32_t page = 1; page < recordCount; ++page) {
    if (state[page] == 0) {
      leaked.Add(name + ": page " + Num(page) + " is neither in the tree nor in the free chain");
    }
  }
  return check;
}

// Merges the two lists: equal heads are passed over, otherwise the smaller head is missing from
// the other side. Actual (A 1, C 3) against expected (A 1, B 2) reports B 2 as lacking, then C 3
// as surplus. Unsorted lists could make one entry appear as both.
std::vector<std::string> CompareEntries(const std::string& name, const std::vector<Entry>& actual,
                                        const std::vector<Entry>& expected, std::size_t limit) {
  std::vector<std::string> out;
  ProblemList problems(&out, limit);
  std::size_t a = 0, e = 0;
  while (a < actual.size() || e < expected.size()) {
    bool takeActual;
    if (a == actual.size()) {
      takeActual = false;
    } else if (e == expected.size()) {
      takeActual = true;
    } else if (actual[a] == expected[e]) {
      ++a;
      ++e;
      continue;
    } else {
      takeActual = EntryLess(actual[a], expected[e]);
    }
    if (takeActual) {
      problems.Add(name + ": holds key " + ShowKey(actual[a].Key) + " for record " +
                   Num(actual[a].Record) + ", which no record in use has");
      ++a;
    } else {
      problems.Add(name + ": lacks key " + ShowKey(expected[e].Key) + " of record " +
                   Num(expected[e].Record));
      ++e;
    }
  }
  return out;
}

}  // namespace repair
