/*
 * A placeholder test that passes once it compiles with options.h.
 */
#include "options.h"
#include <gtest/gtest.h>
TEST(Options, Placeholder) { SUCCEED(); }
