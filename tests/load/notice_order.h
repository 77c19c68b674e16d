// The order a load says its notices in, for the tests and the fuzz target
// that hold a load to it.
#pragma once

#include <map>
#include <string>

namespace rbltest {

// Where a kind stands in a load's notices: the lines in error, the
// warnings, what the clips became, what was not applied, the summary; -1
// for a kind a successful load never says.
inline int GroupOf(const std::string& kind) {
  static const std::map<std::string, int> kGroups = {
      {"error", 0},   {"warning", 1}, {"renamed", 2}, {"merged", 2},      {"replaced", 2},
      {"refused", 2}, {"dur", 2},     {"clamped", 2}, {"not applied", 3}, {"summary", 4},
  };
  const auto found = kGroups.find(kind);
  return found != kGroups.end() ? found->second : -1;
}

}  // namespace rbltest
