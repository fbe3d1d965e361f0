/*
 * A newly built engine reports frame zero before any step.
 */
#include <gtest/gtest.h>
#include "platform/core/Engine.h"
TEST(Smoke, Builds) { velmora::Engine e; EXPECT_EQ(e.frame(), 0u); }
