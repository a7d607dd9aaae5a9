// What a program does when an allocation fails. C++ throws std::bad_alloc,
// which nothing in an interactive program can answer: uncaught, it aborts
// with the terminal left raw and the changed index pages lost. A program
// that installs an end here finishes instead the way it finishes any
// other failure it cannot go on from.
#pragma once

namespace platform {

// From now on an allocation that fails frees a block held back for the
// purpose and calls `end`, which must not return (the fatal error report):
// the block gives it room to show and write what it has to. Should `end`
// itself run short, the program ends through Halt(0); a shortage beyond
// that aborts (the crash handling puts the terminal back). Installing again
// replaces the end.
void EndOnMemoryShortage(void (*end)());

// For code that answers a shortage itself (a cache that stays small, a
// check that says it lacks memory): while one of these lives, a failed
// allocation on its thread throws std::bad_alloc as usual and the
// held-back block stays.
class ShortageAnsweredHere {
 public:
  ShortageAnsweredHere();
  ~ShortageAnsweredHere();
  ShortageAnsweredHere(const ShortageAnsweredHere&) = delete;
  ShortageAnsweredHere& operator=(const ShortageAnsweredHere&) = delete;
};

}  // namespace platform
