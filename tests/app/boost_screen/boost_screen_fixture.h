#pragma once

// The fixture lives with the other fakes, so the tests of every tab module can use it.
#include "tests/support/boost_screen_fixture.h"
