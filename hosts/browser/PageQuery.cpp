/*
 * Runs the command-line parser under one lock, held until the result has been built.
 */
#include "hosts/browser/PageQuery.h"

#include <mutex>

namespace pc::browser {

cli::ParseResult ParseQuery(const std::vector<std::string>& arguments) {
  static std::mutex turn;
  const std::lock_guard<std::mutex> hold(turn);
  return cli::ParseCommandLine(arguments);
}

}  // namespace pc::browser
