/*
 * Builds a run's JSON document from the inside out: each carrier becomes an object, a frame
 * gathers its carriers, and SnapshotJson puts the frames after the format, the seed and the
 * settings. The ordered_json type keeps keys in insertion order, so the order of the statements
 * here is the order in the text.
 */
#include "json/SnapshotJson.h"

#include <nlohmann/json.hpp>

#include "settings/SettingRules.h"

namespace veldran {

namespace {

using nlohmann::ordered_json;

// The seven settings by name, in file order.
ordered_json SettingsJson(const Settings& settings) {
  ordered_json json = ordered_json::object();
  for (const SettingRule& rule : SettingRules) {
    // The rule holds a pointer to member, so the table alone decides which settings are written
    // and under which key.
    json[std::string(rule.name)] = settings.*(rule.field);
  }
  return json;
}

ordered_json CarrierJson(const CarrierRecord& c) {
  const CarrierDetection& d = c.detection;
  ordered_json carrier = {{"h", c.h},
                          {"k", c.k},
                          {"SpecRe", c.SpecRe},
                          {"SpecIm", c.SpecIm},
                          {"Amplitude", d.Amplitude}};
  // Without a comparison these keys are absent rather than zero, so a reader has to test for them.
  if (c.compared) {
    carrier["DotQ"] = d.DotQ;
    carrier["CrossQ"] = d.CrossQ;
    carrier["PlaneX"] = d.PlaneX;
    carrier["PlaneY"] = d.PlaneY;
    carrier["AlignedRe"] = d.AlignedRe;
    carrier["AlignedIm"] = d.AlignedIm;
    carrier["AlignedMag"] = d.AlignedMag;
    carrier["ErrorFlag"] = d.ErrorFlag;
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
  // The seed as its decimal digits: a JSON number above 2^53 loses digits
  // in every reader that holds numbers as doubles.
  ordered_json document = {{"format", SnapshotFormat},
                           {"seed", std::to_string(seed)},
                           {"settings", SettingsJson(settings)}};
  // Made an array explicitly: a run without frames then gives [], where a default-constructed
  // value would give null.
  ordered_json frameList = ordered_json::array();
  for (const FrameRecord& f : frames) {
    frameList.push_back(FrameJson(f));
  }
  document["frames"] = std::move(frameList);
  return document.dump(2) + "\n";
}

}  // namespace veldran
