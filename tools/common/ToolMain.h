#pragma once

#include <cstdio>
#include <exception>

// The main of a program that reads its command line, then runs: a fault in the command line is
// named with the usage after it (exit status 2), a failure of the run is named (exit status 1),
// each on stderr after the program's name. parse answers the options; run takes them and
// answers the exit status.
template <typename TParse, typename TRun>
int ToolMain(const char *name, const char *usage, TParse &&parse, TRun &&run) {
  decltype(parse()) options;
  try {
    options = parse();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n%s", name, e.what(), usage);
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}
