/*
 * Checks that a default-constructed Split has no bits set.
 */
#include <gtest/gtest.h>

#include "split.hpp"

using qesta::Split;

TEST(Split, Placeholder) { EXPECT_EQ(Split().countOnBits(), 0u); }
