/*
 * Looks TERM up in terminfo ahead of curses and turns a refusal into an error text.
 */
#include "platform/terminal/TerminalType.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::terminal {

bool UsableTerminalType(std::string* error) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    *error = "TERM is not set";
    return false;
  }
  int status = 0;
  // With a status pointer setupterm returns an error; given null it would print a message and exit
  // the program.
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    *error = std::string("cannot use the terminal type \"") + term + "\"";
    return false;
  }
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  // cup belongs to this entry, so it is tested before the entry is freed.
  del_curterm(cur_term);
  if (!addressable) {
    *error = std::string("the terminal type \"") + term +
             "\" cannot place the cursor (its terminfo entry has no cup)";
    return false;
  }
  return true;
}

}  // namespace platform::terminal
