#pragma once

// The game's form as the program makes it: the game's classes registered, the random numbers
// seeded with 0, the form read in the committed assets folder (where its models are) and shown.

#include <driftfield/Platform/App/Application.h>

#include "GameRandom.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <memory>

// Null, with the test failed, when there is no display to show it on.
inline std::unique_ptr<TForm1> ShownGameForm() {
  try {
    driftfield::Application().Initialize();
  } catch (const std::exception &e) {
    ADD_FAILURE() << e.what() << " (run the game's tests under xvfb-run)";
    return nullptr;
  }
  RegisterGameClasses();
  RandSeed() = 0;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(DRIFTFIELD_SOURCE_DIR) / "assets");
  std::unique_ptr<TForm1> form = CreateForm1();
  std::filesystem::current_path(previous);
  form->Show();
  return form;
}
