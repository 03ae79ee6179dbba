/*
 * Compiles the slider header before any other; its one test is empty.
 */
#include "dialogs/slider.h"

#include <gtest/gtest.h>

namespace {
TEST(Slider, Placeholder) {}
}  // namespace
