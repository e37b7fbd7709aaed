#include <driftfield/Platform/App/Application.h>

#include "Unit1.h"

#include <cstdio>

using namespace driftfield;

int main() {
  try {
    Application().Initialize();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
  RegisterGameClasses();
  std::unique_ptr<TForm1> form = CreateForm1();
  try {
    Application().Run();
  } catch (const std::exception &e) {
    // Only the window itself failing to open gets here: nothing can be shown in it.
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
  return 0;
}
