/*
 * Pairs raw titles with the text gnuplot must display: line breaks, tabs and control characters
 * become spaces, and each byte of invalid UTF-8 becomes a question mark.
 */
#pragma once

#include <string>

namespace veldran {

// Titles as they might be spelled by anyone, and what gnuplot must show.
struct HostileTitle {
  std::string title;
  std::string shown;
};

// The explicit length 8 keeps the zero byte. Literals are split after a hex escape because it
// would swallow following digits.
inline const HostileTitle HostileTitleCases[] = {
    {"say \"cheese\"", "say \"cheese\""},
    {"it's 'quoted'", "it's 'quoted'"},
    {"back\\slash\\n\\", "back\\slash\\n\\"},
    {"`echo ran`", "`echo ran`"},
    {"$(touch x) system(\"id\")", "$(touch x) system(\"id\")"},
    {"@GPVAL_VERSION @x", "@GPVAL_VERSION @x"},
    {"x^2 y_1 {/Symbol a} ~a &amp; <b>", "x^2 y_1 {/Symbol a} ~a &amp; <b>"},
    {"two\nlines\r\tand a tab", "two lines  and a tab"},
    {std::string("nul\0byte", 8), "nul byte"},
    {"\x01\x1b[31m\x7f", "  [31m "},
    {"\xc3\xa9"
     "123 \xc2\xb1"
     "7",
     "\xc3\xa9"
     "123 \xc2\xb1"
     "7"},
    {"bad \xff\xc3 \xe2\x82 end", "bad ?? ?? end"},
    {"overlong \xc0\xaf surrogate \xed\xa0\x80", "overlong ?? surrogate ???"},
    {"c1 \xc2\x85 control", "c1   control"},
};

}  // namespace veldran
