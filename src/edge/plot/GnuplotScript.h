#pragma once

#include <string>
#include <string_view>

#include "plot/Plot.h"

namespace veldran {

// A gnuplot script that draws the plot onto its standard output as an SVG or
// PNG picture. The points travel inline as datablocks, so the script names
// no file, and every text in it is quoted for gnuplot to take literally.
std::string GnuplotScript(const Plot& plot, PlotFormat format);

// The text as a gnuplot double-quoted string that means exactly the text:
// every character but letters, digits, blanks and harmless punctuation is an
// octal escape, so no quote, backslash, backtick or macro sign appears as
// itself. Control characters become blanks and bytes that are not UTF-8
// become '?', since neither belongs in a legend.
std::string GnuplotQuoted(std::string_view text);

}  // namespace veldran
