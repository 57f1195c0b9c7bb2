// GoogleTest's header, precompiled once for every test program of a build:
// it takes about a second to parse in each test source. Only it, so that a
// test source that misses an include of its own still fails to compile.
#pragma once

#include <gtest/gtest.h>
