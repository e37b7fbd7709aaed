#pragma once

// Runs the tools built beside the tests (autoplay as the scripts run it) and reads what they
// write.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A program built in the same build folder as the test suites, which live in <build>/tests.
inline std::filesystem::path BuiltProgramPath(const std::string &relative) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / relative;
}

inline std::filesystem::path AutoplayPath() { return BuiltProgramPath("tools/autoplay/autoplay"); }
inline std::filesystem::path ThreeDSInfoPath() { return BuiltProgramPath("tools/3dsinfo/3dsinfo"); }

struct TCommandRun {
  std::string Output;
  int ExitStatus = -1;
};

// Runs a shell command and answers its standard output and exit status (-1 when it did not
// exit normally or could not be started).
inline TCommandRun RunCommand(const std::string &command) {
  TCommandRun run;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return run;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.Output.append(buffer, n);
  const int status = pclose(pipe);
  run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// arguments as a shell would take them; the output holds stdout and stderr.
inline TCommandRun RunAutoplay(const std::string &arguments) {
  return RunCommand(AutoplayPath().string() + " " + arguments + " 2>&1");
}

inline std::string ReadText(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The numbers that follow the n-th occurrence of "key": in the state's JSON, a single number
// or the members of an array of numbers; empty when the key is missing.
inline std::vector<double> JsonNumbersAt(const std::string &json, const std::string &key, int n = 0) {
  std::size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = json.find("\"" + key + "\": ", i ? at + 1 : 0);
    if (at == std::string::npos)
      return {};
  }
  const char *p = json.c_str() + at + key.size() + 4;
  const bool array = *p == '[';
  if (array)
    ++p;
  std::vector<double> numbers;
  for (;;) {
    char *end = nullptr;
    const double value = std::strtod(p, &end);
    if (end == p)
      break;
    numbers.push_back(value);
    p = end;
    if (!array || *p != ',')
      break;
    p += 2;
  }
  return numbers;
}
