// The page stack: alone, with a store that records what the stack asks of
// it (write-backs, growth); through the kit's index files, page references
// good while their slot holds the page and, in a build with the kit's
// checks, a loud stop when one is used after its slot was reused for
// another page or released.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keyed/Keyed.h"
#include "keyed/IndexPages.h"
#include "keyed/KitState.h"
#include "keyed/PageStack.h"
#include "tests/keyed/KeyedFixture.h"

namespace keyed_test {
namespace {

constexpr int kKeyLength = 1;
constexpr int kPage = 64 * kKeyLength + 581;  // written out: the tests' own oracle

class PageStackTest : public KitTest {
 protected:
  // An index of `pages` empty pages (all zero, each a sound empty leaf) that
  // no tree reaches; the stack fetches them all the same.
  void OpenIndexOfEmptyPages(int pages) {
    std::string bytes(static_cast<std::size_t>(kPage) * (pages + 1), '\0');
    Put32(bytes, 0, -1);
    bytes[12] = static_cast<char>(kPage & 0xFF);
    bytes[13] = static_cast<char>(kPage >> 8);
    WriteFile("p.ix", bytes);
    keyed::OpenIndex(index_, "p.ix", kKeyLength, 0);
    ASSERT_TRUE(keyed::StatusOk);
  }
  keyed::IndexFile index_;
};

TEST_F(PageStackTest, ReferenceStaysGoodWhileItsSlotHoldsThePage) {
  OpenIndexOfEmptyPages(40);
  const keyed::detail::PageEdit first = keyed::detail::ChangePage(index_, 1);
  first->LeftChild = 0;
  first->ItemCount = 0;
  // Fewer fetches than the smallest stack has slots.
  for (int page = 2; page <= keyed::detail::kMinPageStackSlots; ++page) keyed::detail::PeekPage(index_, page);
  EXPECT_EQ(first->ItemCount, 0);
  EXPECT_EQ(&*first, &*keyed::detail::PeekPage(index_, 1)) << "still in its slot";
}

// A stack that has let pages go and must read them again grows to hold an
// index larger than itself, and then reads nothing more; a fixed one keeps
// its size and reads the pages it let go again.
TEST_F(PageStackTest, GrowsWhenPagesAreReadAgainUnlessFixed) {
  const int slots = keyed::detail::kPageStackSlots;
  const int pages = slots + 100;
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "fixed" : "growing");
    FreshKit();
    if (fixed) keyed::FixPageStack();
    OpenIndexOfEmptyPages(pages);
    for (int pass = 0; pass < 2; ++pass) {
      for (int page = 1; page <= pages; ++page) keyed::detail::PeekPage(index_, page);
    }
    EXPECT_EQ(keyed::detail::K().Pages.SlotCount(), static_cast<std::size_t>(fixed ? slots : 2 * slots));
    // Every page on disk unusable now (ItemCount 255): a page read ends in
    // the damaged-file report.
    std::string damaged(static_cast<std::size_t>(kPage) * (pages + 1), '\xff');
    Put32(damaged, 0, -1);
    damaged.replace(4, 10, std::string(10, '\0'));
    damaged[12] = static_cast<char>(kPage & 0xFF);
    damaged[13] = static_cast<char>(kPage >> 8);
    WriteFile("p.ix", damaged);
    EXPECT_EQ(EndsInReport([&] {
                for (int page = 1; page <= pages; ++page) keyed::detail::PeekPage(index_, page);
              }),
              fixed);
    if (index_.File.Os != nullptr) keyed::CloseIndex(index_);  // the report closed it
  }
}

// The stack alone, with a store that records what it is asked: a page is
// named by its owner and number only, and a changed page goes back through
// the store the stack was made with, when its slot is needed and when its
// owner's pages are written back (in page order), never when unchanged.
class RecordingStore final : public keyed::detail::PageStore {
 public:
  struct Written {
    std::uint32_t Owner;
    std::int32_t Number;
    std::int32_t LeftChild;  // what the page held when it was written
    bool operator==(const Written&) const = default;
  };
  void WriteBack(std::uint32_t owner, std::int32_t number, keyed::Page& page) override {
    written.push_back({owner, number, page.LeftChild});
  }
  std::int64_t PagesBehind() const override { return pagesBehind; }
  std::vector<Written> written;
  std::int64_t pagesBehind = 0;
};

TEST(PageStackStoreTest, ChangedPagesGoBackThroughTheStoreItWasMadeWith) {
  using Written = RecordingStore::Written;
  RecordingStore store;
  keyed::detail::PageStack stack(store);
  ASSERT_TRUE(stack.Reserve());
  const int slots = keyed::detail::kPageStackSlots;
  // Owner 7's pages fill the stack from the last one down, so that slot
  // order is not page order; `slots` and 3 are changed (LeftChild says
  // which page a slot held), the others not.
  for (int number = slots; number >= 1; --number) {
    const int slot = stack.ClaimForRead(7, number);
    stack.PageAt(slot).LeftChild = 100 + number;
    if (number == slots || number == 3) stack.MarkChanged(slot);
  }
  EXPECT_EQ(store.written, std::vector<Written>{});
  // Two pages of owner 8 take the two least recently used slots (pages
  // `slots` and `slots` - 1): only the changed one is written.
  stack.ClaimForRead(8, 1);
  const int changedOf8 = stack.ClaimForRead(8, 2);
  stack.PageAt(changedOf8).LeftChild = 802;
  stack.MarkChanged(changedOf8);
  EXPECT_EQ(store.written, (std::vector<Written>{{7, slots, 100 + slots}}));
  EXPECT_EQ(stack.Find(7, slots), -1);
  EXPECT_EQ(stack.Find(7, slots - 1), -1);
  EXPECT_GE(stack.Find(7, 3), 0);
  // Owner 8's write-back: its changed page, which stays held; owner 7's, in
  // page order and released.
  store.written.clear();
  stack.MarkChanged(stack.Find(7, 9));
  stack.WriteBack(8, false);
  stack.WriteBack(7, true);
  EXPECT_EQ(store.written, (std::vector<Written>{{8, 2, 802}, {7, 3, 103}, {7, 9, 109}}));
  EXPECT_EQ(stack.Find(7, 3), -1);
  EXPECT_GE(stack.Find(8, 2), 0);
  EXPECT_EQ(stack.SlotCount(), static_cast<std::size_t>(slots)) << "no more pages behind it than it holds";
}

// A full stack that has let pages go grows when a page must be read while
// the pages behind it outnumber its slots; not otherwise, not when fixed,
// and not for a page just made.
TEST(PageStackStoreTest, GrowsOnlyForAReadWhileThePagesBehindItOutnumberItsSlots) {
  const int slots = keyed::detail::kPageStackSlots;
  struct Case {
    const char* what;
    std::int64_t pagesBehind;
    bool fixed;
    bool read;  // the page beyond a full stack is read (else made)
    std::size_t expected;
  };
  const Case cases[] = {
      {"more pages behind it", 3 * slots, false, true, std::size_t(2 * slots)},
      {"one page more behind it", slots + 1, false, true, std::size_t(2 * slots)},
      {"as many pages behind it", slots, false, true, std::size_t(slots)},
      {"fixed", 3 * slots, true, true, std::size_t(slots)},
      {"a page made", 3 * slots, false, false, std::size_t(slots)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingStore store;
    store.pagesBehind = c.pagesBehind;
    keyed::detail::PageStack stack(store);
    ASSERT_TRUE(stack.Reserve());
    if (c.fixed) stack.Fix();
    // Full, and one page let go: the stack has had to evict.
    for (int number = 1; number <= slots + 1; ++number) stack.ClaimForRead(1, number);
    ASSERT_EQ(stack.SlotCount(), static_cast<std::size_t>(slots)) << "no growth before a page was let go";
    if (c.read) {
      stack.ClaimForRead(1, slots + 2);
    } else {
      stack.ClaimForNew(1, slots + 2);
    }
    EXPECT_EQ(stack.SlotCount(), c.expected);
  }
}

#ifdef QEL_KIT_CHECKS
using PageStackDeathTest = PageStackTest;

TEST_F(PageStackDeathTest, ReferenceUsedAfterItsSlotWasReusedStopsTheProgram) {
  OpenIndexOfEmptyPages(keyed::detail::kPageStackSlots + 1);
  const keyed::detail::PageView first = keyed::detail::PeekPage(index_, 1);
  EXPECT_EQ(first->ItemCount, 0);
  // As many other pages as the stack has slots: page 1's slot is taken.
  for (int page = 2; page <= keyed::detail::kPageStackSlots + 1; ++page) keyed::detail::PeekPage(index_, page);
  EXPECT_DEATH((void)first->ItemCount, "page reference was used after its page-stack slot");
}

TEST_F(PageStackDeathTest, ReferenceUsedAfterItsPageWasFreedStopsTheProgram) {
  OpenIndexOfEmptyPages(3);
  const keyed::detail::PageEdit second = keyed::detail::ChangePage(index_, 2);
  keyed::detail::FreePage(index_, 2);
  EXPECT_DEATH(second->ItemCount = 1, "page reference was used after its page-stack slot");
}
#else
TEST(PageStackDeathTest, NeedsTheKitsChecks) { GTEST_SKIP() << "built without QEL_KIT_CHECKS"; }
#endif

}  // namespace
}  // namespace keyed_test
