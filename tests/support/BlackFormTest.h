#pragma once

// A black form of a given size on the initialised application, for suites that paint controls
// and read back their pixels. Needs a display (run GL tests under xvfb-run when there is none).

#include <driftfield/Platform/App/Form.h>

#include <gtest/gtest.h>

#include <memory>

class BlackFormTest : public ::testing::Test {
protected:
  BlackFormTest(int width, int height) : width_(width), height_(height) {}

  // Makes the form. A suite's SetUp calls this first and stops when it failed; then it adds its
  // controls and shows the form.
  void SetUp() override;

  std::unique_ptr<driftfield::TForm> form;

private:
  int width_, height_;
};
