/*
 * Lists the records of the database on the screen or the printer, one per pass of the loop in
 * ListRecords. Two menus choose target and order; each pass then polls the keyboard, fetches the
 * next record through an index or slot by slot, and writes it. One Listing object carries the
 * position, the pause and stop flags and the first printer error between these steps. The mark
 * filter is applied when a line is written, not when a record is fetched. The loop ends on Esc,
 * when the records run out, or on a printer failure.
 */
#include "entry/Listing.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "entry/ErrorLine.h"
#include "entry/Menus.h"
#include "entry/ProgramState.h"
#include "keyed/Keyed.h"
#include "platform/Console.h"
#include "platform/PrinterFailure.h"
#include "toolkit/Keys.h"
#include "toolkit/MenuBar.h"
#include "toolkit/Windows.h"

namespace entry {

namespace {

constexpr int kScreenLineDelayMs = 70;
constexpr int kUnsortedFetchDelayMs = 200;
// Counts listed records, not printed lines; headings and blank lines come on top.
constexpr int kRecordsPerPage = 54;
constexpr const char* kLineEnd = "\r\n";

// The state of one listing.
struct Listing {
  std::int16_t Target = target_item::kScreen;
  std::int16_t Order = order_item::kByCode;
  bool Paused = false;
  bool Stop = false;
  std::int32_t RecordNumber = 0;
  std::int32_t LastSlot = 0;
  // 0 only until the first heading is printed; after that, one plus the records printed under the
  // current heading.
  std::int16_t PrinterLineCount = 0;
  RecordBuffer Record{};
  std::string KeyBuffer;
  int PrinterError = 0;  // the first failed printer write's code
};

// A null result is how the unsorted order is recognised: FetchNextListed then walks the slots, and
// ListRecords has no cursor to reset.
keyed::IndexFile* OrderIndex(std::int16_t order) {
  ProgramState& state = State();
  switch (order) {
    case order_item::kByCode:
      return &state.Db.CodeIndex();
    case order_item::kByName:
      return &state.Db.NameIndex();
    case order_item::kByAsdp:
      return &state.Db.AsdpIndex();
    default:
      return nullptr;
  }
}

// The mark must match an entry exactly, blanks and case included: with "H " in the list, a field
// holding "H" alone does not match.
bool IsListed(const RecordBuffer& record) {
  const EntryConfig& config = Config();
  std::string mark = FieldText(record, config.Layout->MarkField);
  const auto& marks = config.ListedMarks;
  return std::find(marks.begin(), marks.end(), mark) != marks.end();
}

// Redraws the legend on row 25 through the full-screen window, so the cursor is saved first and
// restored after ListingWindow is selected again; otherwise the next line would not continue where
// the listing stopped.
void TogglePause(Listing& listing) {
  ProgramState& state = State();
  int column = platform::CursorColumn();
  int row = platform::CursorRow();
  toolkit::SelectWindow(state.FullScreenWindow);
  platform::GoTo(1, 25);
  platform::ClearToEndOfLine();
  platform::GoTo(1, 25);
  toolkit::SetColors(0, 15);
  listing.Paused = !listing.Paused;
  platform::Write(listing.Paused ? " SPACE - continue " : " SPACE - pause ");
  toolkit::SetColors(15, 4);
  platform::Write(" Esc - Exit ");
  toolkit::SelectWindow(state.ListingWindow);
  platform::GoTo(column, row);
}

// Does not look at the mark, so it also returns records that IsListed will reject. False means the
// index step failed or no slot in use is left.
bool FetchNextListed(Listing& listing) {
  ProgramState& state = State();
  if (keyed::IndexFile* index = OrderIndex(listing.Order)) {
    keyed::NextKey(*index, listing.RecordNumber, listing.KeyBuffer);
    if (!keyed::StatusOk) return false;
    keyed::GetRec(state.Db.Data(), listing.RecordNumber, listing.Record.data());
    return true;
  }
  bool found = false;
  // Slots are read in ascending order, passing over those whose status is not 0; RecordNumber
  // keeps the place for the next call.
  while (listing.RecordNumber < listing.LastSlot && !found) {
    ++listing.RecordNumber;
    keyed::GetRec(state.Db.Data(), listing.RecordNumber, listing.Record.data());
    found = RecordStatusOf(listing.Record) == 0;
  }
  platform::Delay(kUnsortedFetchDelayMs);
  return found;
}

// A record that is not listed still produces an empty line and the delay here, whereas the printer
// gets no line for it.
void WriteScreenLine(const Listing& listing) {
  // Lines nobody can see (the terminal too small for the screen) wait.
  platform::WaitWhileHidden();
  if (IsListed(listing.Record)) {
    platform::Write(ListingLine(listing.Record, Config().ScreenColumns));
  }
  platform::Write(kLineEnd);
  platform::Delay(kScreenLineDelayMs);
}

// Sends bytes to the printer unless an earlier write failed; remembers the
// first failure, which abandons the listing.
void Print(Listing& listing, const std::string& bytes) {
  if (listing.PrinterError != 0 || bytes.empty()) return;
  listing.PrinterError = platform::PrinterWrite(bytes);
}

// The start sequence goes out for each fetched record, listed or not, and ahead of a heading when
// one is due.
void WritePrinterLine(Listing& listing) {
  const EntryConfig& config = Config();
  const PrinterLayout& layout = config.Printer;
  if (layout.StartSequence != nullptr) {
    Print(listing, layout.StartSequence(State().PrinterType));
  }
  // The count restarts at 1 and grows by one per listed record, so after 54 it is 55 and the next
  // fetched record brings a new heading. With the hardware layout a heading is 2 blank, 3 text and
  // 2 blank lines.
  if (listing.PrinterLineCount == 0 || listing.PrinterLineCount > kRecordsPerPage) {
    std::string heading;
    for (int i = 0; i < layout.BlankLinesBeforeHeader; ++i) heading += kLineEnd;
    for (const std::string& line : layout.HeaderLines) heading += line + kLineEnd;
    heading += std::string(kLineEnd) + kLineEnd;
    Print(listing, heading);
    listing.PrinterLineCount = 1;
  }
  if (IsListed(listing.Record)) {
    ++listing.PrinterLineCount;
    std::string line = ListingLine(listing.Record, config.PrinterColumns) + kLineEnd;
    for (int i = 0; i < layout.BlankLinesAfterRecord; ++i) line += kLineEnd;
    Print(listing, line);
  }
}

// The two menus; false when the user left the target menu by Exit.
bool ChooseTargetAndOrder(Listing& listing) {
  ProgramState& state = State();
  // Exit in the order menu leads back to the target menu, with both choices preset to their first
  // item again.
  do {
    listing.Target = target_item::kScreen;
    toolkit::MenuBar(state.FullScreenWindow, state.ListTargetMenu, listing.Target);
    if (listing.Target == target_item::kExit) return false;
    listing.Order = order_item::kByCode;
    toolkit::MenuBar(state.FullScreenWindow, state.ListOrderMenu, listing.Order);
  } while (listing.Order == order_item::kExit);
  return true;
}

void PollKeyboard(Listing& listing) {
  // While paused nothing else can happen, so wait for the key instead of
  // polling in a busy loop.
  if (!listing.Paused && !platform::KeyPressed()) return;
  std::uint8_t key = platform::ReadKey();
  if (key == toolkit::kCtrlC) toolkit::EndByUser();
  if (key == toolkit::kEsc) {
    listing.Stop = true;
  } else if (key == toolkit::kSpace) {
    TogglePause(listing);
  }
}

void ClosingPrompt() {
  ProgramState& state = State();
  toolkit::SelectWindow(state.FullScreenWindow);
  platform::GoTo(1, 25);
  toolkit::SetColors(15, 4);
  // Overwrites the pause legend; column 80 is not written.
  platform::WritePadded("", 79);
  platform::GoTo(1, 25);
  platform::Write("Hit any key to continue");
  toolkit::ReadKeyCode();
  toolkit::ClearWindowArea(state.ListingWindow);
}

}  // namespace

std::string ListingLine(const RecordBuffer& record, const std::vector<ListColumn>& columns) {
  std::string line;
  for (const ListColumn& column : columns) {
    std::string text = FieldText(record, column.Field);
    // The extra one keeps neighbouring columns apart: at width 6, "ABC" is padded to 6, while
    // "ABCDEF" is kept whole and takes 7, shifting the rest of the line.
    std::size_t width = std::max<std::size_t>(column.Width, text.size() + 1);
    text.resize(width, ' ');
    line += text;
  }
  return line;
}

void ListRecords() {
  ProgramState& state = State();
  Listing listing;
  if (!ChooseTargetAndOrder(listing)) return;
  toolkit::ClearWindowArea(state.FullScreenWindow);
  toolkit::DrawWindow(state.ListingWindow);
  platform::GoTo(1, 1);
  // Starting from paused makes the toggle switch to running and draw the first legend.
  listing.Paused = true;
  listing.Stop = false;
  TogglePause(listing);
  if (keyed::IndexFile* index = OrderIndex(listing.Order)) keyed::ResetKeyCursor(*index);
  listing.RecordNumber = 0;
  listing.PrinterLineCount = 0;
  // The last slot the unsorted scan reads: a count of 11 gives slots 1 to 10, since the fetch
  // increments before it reads.
  listing.LastSlot = keyed::FileRecordCount(state.Db.Data()) - 1;
  const bool toScreen = listing.Target == target_item::kScreen;
  // A printed listing is one printer job.
  if (!toScreen) platform::PrinterBeginJob();
  // Stays true through paused passes, which fetch nothing, so a pause does not end the loop.
  bool found = true;
  do {
    PollKeyboard(listing);
    if (!listing.Paused && !listing.Stop) {
      found = FetchNextListed(listing);
      if (found) {
        if (toScreen) {
          WriteScreenLine(listing);
        } else {
          WritePrinterLine(listing);
        }
      }
    }
  } while (!listing.Stop && found && listing.PrinterError == 0);
  if (!toScreen) {
    // The job is ended after Esc or a failed write too; its own code counts only when no write
    // failed before it.
    const int ended = platform::PrinterEndJob();
    if (listing.PrinterError == 0) listing.PrinterError = ended;
  }
  if (listing.PrinterError != 0) {
    const int code = listing.PrinterError;
    ShowError(state.ListingWindow,
              platform::PrinterErrorMessage(code, platform::PrinterFailureCause(code),
                                            kErrorMessageWidth),
              false);
    return;
  }
  if (toScreen) ClosingPrompt();
}

}  // namespace entry
