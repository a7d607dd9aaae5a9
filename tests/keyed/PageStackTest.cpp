// Page references of the page stack: good while their slot holds the page,
// and, in a build with the kit's checks, a loud stop when one is used after
// its slot was reused for another page or released.
#include <gtest/gtest.h>

#include <string>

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
