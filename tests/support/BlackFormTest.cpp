/*
 * Starts the application and makes the black form; when the start throws, SetUp returns with a
 * fatal failure and form stays null.
 */
#include "BlackFormTest.h"

#include <driftfield/Platform/App/Application.h>

#include <exception>

using namespace driftfield;

void BlackFormTest::SetUp() {
  try {
    Application().Initialize();
  } catch (const std::exception &e) {
    GTEST_FAIL() << e.what() << " (the GL tests need a display: run them under xvfb-run)";
  }
  form = std::make_unique<TForm>(nullptr);
  form->SetWidth(width_);
  form->SetHeight(height_);
  form->SetColor(clBlack);
}
