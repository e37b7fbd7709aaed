/*
 * Reads one field of the kernel's per-process status text afresh on each call; a field that is
 * missing and a file that will not open both give 0.
 */
#include "ProcessMemory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

long StatusKilobytes(const std::string &field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) {
      long kilobytes = 0;
      std::istringstream(line.substr(field.size() + 1)) >> kilobytes;
      return kilobytes;
    }
  return 0;
}

} // namespace

long ResidentKilobytes() { return StatusKilobytes("VmRSS"); }
long PeakResidentKilobytes() { return StatusKilobytes("VmHWM"); }
