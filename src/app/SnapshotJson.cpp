/*
 * Turns the recorded frames of a run, with its seed and settings, into one indented JSON text. The
 * document is built from the inside out: carriers go into frames, frames into the document.
 * ordered_json keeps keys in the order they are inserted, so reordering the statements here
 * reorders the text.
 */
#include "app/SnapshotJson.h"

#include <nlohmann/json.hpp>

namespace veldran {

namespace {

using nlohmann::ordered_json;

ordered_json SettingsJson(const Settings& s) {
  // A braced list made only of pairs that start with a string becomes a JSON object, not an array.
  return {{"PhaseMode", s.PhaseMode},       {"Modulate", s.Modulate},
          {"PskOrder", s.PskOrder},         {"RandomSymbols", s.RandomSymbols},
          {"SoloHarmonic", s.SoloHarmonic}, {"NoiseLevel", s.NoiseLevel},
          {"WindowStart", s.WindowStart}};
}

ordered_json CarrierJson(const CarrierRecord& c) {
  ordered_json carrier = {{"h", c.h},
                          {"k", c.k},
                          {"SpecRe", c.SpecRe},
                          {"SpecIm", c.SpecIm},
                          {"Amplitude", c.Amplitude}};
  // Without this test a frame 1 carrier would show its default zeros as if they were results.
  if (c.compared) {
    carrier["DotQ"] = c.DotQ;
    carrier["CrossQ"] = c.CrossQ;
    carrier["PlaneX"] = c.PlaneX;
    carrier["PlaneY"] = c.PlaneY;
    carrier["AlignedRe"] = c.AlignedRe;
    carrier["AlignedIm"] = c.AlignedIm;
    carrier["AlignedMag"] = c.AlignedMag;
    carrier["ErrorFlag"] = c.ErrorFlag;
  }
  return carrier;
}

ordered_json FrameJson(const FrameRecord& f) {
  ordered_json carriers = ordered_json::array();
  for (const CarrierRecord& c : f.carriers) {
    carriers.push_back(CarrierJson(c));
  }
  return {{"frame", f.frame},
          {"CarrierPhase", f.CarrierPhase},
          {"SymbolStep", f.SymbolStep},
          {"Samples", f.Samples},
          {"carriers", std::move(carriers)}};
}

}  // namespace

std::string SnapshotJson(std::uint64_t seed, const Settings& settings,
                         const std::vector<FrameRecord>& frames) {
  ordered_json document = {{"seed", seed}, {"settings", SettingsJson(settings)}};
  // Made an array explicitly: a default-constructed value is null, so a run without frames would
  // not give [].
  ordered_json frameList = ordered_json::array();
  for (const FrameRecord& f : frames) {
    frameList.push_back(FrameJson(f));
  }
  document["frames"] = std::move(frameList);
  // Indents by two spaces; a NaN or infinite Real is written as null.
  return document.dump(2) + "\n";
}

}  // namespace veldran
