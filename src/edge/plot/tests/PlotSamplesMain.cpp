// Draws the sample plots into a folder, to look at them by eye:
//   veldran-plot-samples FOLDER
#include <fstream>
#include <iostream>
#include <string>

#include "plot/GnuplotProcess.h"
#include "plot/GnuplotScript.h"
#include "plot/tests/SamplePlots.h"

namespace {

// Works out the format before gnuplot is started, and opens the file after a picture was made, so
// a failed run leaves an existing file untouched.
bool Draw(const veldran::Plot& plot, const std::string& path) {
  const auto format = veldran::PlotFormatOf(path);
  if (!format) {
    std::cerr << path << ": the name must end in .svg or .png\n";
    return false;
  }
  const veldran::GnuplotResult result = veldran::RunGnuplot(veldran::GnuplotScript(plot, *format));
  if (!result.ok) {
    std::cerr << path << ": " << result.error << '\n';
    return false;
  }
  std::ofstream file(path, std::ios::binary);
  file << result.image;
  // A failed open, write or flush all leave the stream in a failed state, so this one test covers
  // them.
  if (!file.flush()) {
    std::cerr << path << ": could not write the picture\n";
    return false;
  }
  std::cout << path << '\n';
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: veldran-plot-samples FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  for (const char* ending : {".png", ".svg"}) {
    // Draw stands before "&& ok" so that the remaining pictures are still drawn after a failure.
    ok = Draw(veldran::SampleErrorRatePlot(), folder + "/error-rates" + ending) && ok;
    ok = Draw(veldran::SampleCarrierPlot(), folder + "/carriers" + ending) && ok;
  }
  return ok ? 0 : 1;
}
