// A form description of any content read into the game's own form, with the resources the
// program carries, as the program starts. The form's creation handler does not run: it loads
// model files, which is not the reader's work. Errors raised on purpose are the expected
// outcome; anything else (a crash, a sanitizer report, a foreign exception) is a fault.

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/FormDescription.h>

#include "Unit1.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace driftfield;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const TFormResources resources = [] {
    RegisterGameClasses();
    return EmbeddedFormResources();
  }();
  const std::string text(reinterpret_cast<const char *>(data), size);
  TForm1 form(nullptr);
  try {
    ReadFormDescription(form, text, "fuzzed.form", resources);
  } catch (const Exception &) {
  }
  return 0;
}
