// Screens stored whole under tests/screens/ and compared whole: a failure
// prints the expected and the actual rows side by side, marking each row that
// differs.
#pragma once

#include <gtest/gtest.h>

#include <string>

// `actual` (rows as UTF-8, each ending with "\n") is the screen stored as
// tests/screens/NAME.txt. With ZEK_UPDATE_SCREENS=1 in the environment the file
// is written from `actual` instead (for making a new screen; check it by eye).
::testing::AssertionResult screenIs(const std::string& name, const std::string& actual);

// The headless console's screen is NAME.txt; when tests/screens/NAME.attr
// exists, the cells' attributes are that too (one line per row, runs of
// columns as "FIRST-LAST:AA" in hex).
::testing::AssertionResult headlessScreenIs(const std::string& name);

// The attributes of the headless screen in the form of a .attr file.
std::string headlessAttrText();
