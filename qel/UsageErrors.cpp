/*
 * Builds the text qel prints for a command line it cannot run. main tries UnknownWordMessage
 * first, which walks the raw arguments up to the first subcommand and compares an unknown word
 * with the known names. When that returns an empty string, main passes the parser's own words to
 * UsageMessage instead. Both end their text with TryLine.
 */
#include "qel/UsageErrors.h"

#include <algorithm>

namespace qel {

namespace {

// The edit distance of two words, to suggest the subcommand meant.
std::size_t Distance(const std::string& a, const std::string& b) {
  // One row of the edit-distance table is enough: before pass i, row[j] is the distance from the
  // first i - 1 characters of a to the first j of b.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs it as its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string TryLine(const std::string& subcommand) {
  return "Try 'qel " + (subcommand.empty() ? "" : subcommand + " ") + "--help' for more information.\n";
}

}  // namespace

std::string UnknownWordMessage(const std::vector<std::string>& args, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "-C") {
      ++i;  // its directory
      continue;
    }
    if (word.starts_with("-C") || word == "--help" || word == "-h" || word == "--version") continue;
    if (word.starts_with("-")) return "qel: unknown option '" + word + "'\n" + TryLine("");
    // A known subcommand ends the walk, so words and options after it are not judged here.
    if (std::find(names.begin(), names.end(), word) != names.end()) return "";
    std::string nearest;
    std::size_t best = 3;  // further than two edits is no suggestion
    for (const std::string& name : names) {
      const std::size_t distance = Distance(word, name);
      // Strictly less, so of two equally near names the earlier in `names` is suggested.
      if (distance < best) {
        best = distance;
        nearest = name;
      }
    }
    return "qel: unknown subcommand '" + word + "'" + (nearest.empty() ? "" : " (did you mean '" + nearest + "'?)") +
           "\n" + TryLine("");
  }
  return "";
}

std::string UsageMessage(const std::string& subcommand, const std::string& what) {
  return "qel" + (subcommand.empty() ? "" : " " + subcommand) + ": " + what + "\n" + TryLine(subcommand);
}

}  // namespace qel
