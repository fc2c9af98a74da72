/*
 * Passes as soon as the base control header compiles beside GoogleTest.
 */
#include <gtest/gtest.h>
#include "controls/base/uControlBase.h"
using namespace tarvo;
TEST(ControlSmoke, Builds) { SUCCEED(); }
