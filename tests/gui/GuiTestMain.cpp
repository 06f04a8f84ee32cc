// main() of the widget tests: one application object for all of them (the program's own, which
// catches exceptions in event handlers), offscreen unless told otherwise.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/Application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qm::TApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
