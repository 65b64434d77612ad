// The page's way into the simulator: the run drawn as RGBA pixels with its
// JSON and its pointer readout, the settings checked, read and written as
// the programs do, and the statistics counted share by share and merged
// into the files veldran-stats writes.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/RangeViolation.h"
#include "json/SnapshotJson.h"
#include "picture/DrawnRun.h"
#include "results/ResultJson.h"
#include "results/ResultTable.h"
#include "results/ShardFiles.h"
#include "settings/SampleSettings.h"
#include "settings/SettingRules.h"
#include "settings/SettingsMessages.h"
#include "settings/SettingsReader.h"
#include "statistics/DpskErrorRate.h"
#include "statistics/EsN0.h"
#include "statistics/Wilson.h"
#include "study/StudyArguments.h"
#include "study/StudyScheduler.h"
#include "web/PointerReadout.h"

namespace veldran {

namespace {

using emscripten::val;

Settings SettingsOf(const val& object) {
  Settings settings;
  for (const SettingRule& rule : SettingRules) {
    settings.*(rule.field) = static_cast<std::int16_t>(object[std::string(rule.name)].as<int>());
  }
  return settings;
}

val ObjectOf(const Settings& settings) {
  val object = val::object();
  for (const SettingRule& rule : SettingRules) {
    object.set(std::string(rule.name), static_cast<int>(settings.*(rule.field)));
  }
  return object;
}

val ListOf(const std::vector<std::string>& lines) {
  val list = val::array();
  for (const std::string& line : lines) {
    list.call<void>("push", line);
  }
  return list;
}

// One run as the page shows it: its picture as RGBA bytes in the colours
// shown, its values, and what lies under the pointer.
class PageRun {
 public:
  PageRun(const val& settings, std::uint64_t seed)
      : run_(DrawSeededRun(SettingsOf(settings), seed)) {
    const auto palette = run_.screen.ShownPalette();
    const std::vector<std::uint8_t>& pixels = run_.screen.Pixels();
    rgba_.resize(pixels.size() * 4);
    std::uint8_t* out = rgba_.data();
    for (const std::uint8_t index : pixels) {
      const Rgb colour = palette[index];
      out[0] = colour.r;
      out[1] = colour.g;
      out[2] = colour.b;
      out[3] = 0xFF;
      out += 4;
    }
  }

  // A view into the run's own memory: copy it before the run is deleted.
  val Pixels() const { return val(emscripten::typed_memory_view(rgba_.size(), rgba_.data())); }
  std::string Json() const {
    return SnapshotJson(run_.seed, run_.settings, run_.recorder.Frames());
  }
  std::string Describe(int x, int y) const { return DescribePixel(run_, x, y); }

 private:
  DrawnRun run_;
  std::vector<std::uint8_t> rgba_;
};

// The picture's size and the harmonic of each carrier, 1 to 12: the page's
// canvas and plots take them from here.
val Geometry() {
  val geometry = val::object();
  geometry.set("width", static_cast<int>(Framebuffer::Width));
  geometry.set("height", static_cast<int>(Framebuffer::Height));
  val harmonics = val::array();
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    harmonics.call<void>("push", static_cast<int>(HarmonicOf(h)));
  }
  geometry.set("harmonics", harmonics);
  return geometry;
}

// The rules of the seven settings, in file order, for the form.
val SettingRuleList() {
  val list = val::array();
  for (const SettingRule& rule : SettingRules) {
    val entry = val::object();
    entry.set("name", std::string(rule.name));
    entry.set("line", static_cast<int>(rule.line));
    entry.set("accepted", std::string(rule.accepted));
    list.call<void>("push", entry);
  }
  return list;
}

// NAME=VALUE checked as a command line's --set is: "" when accepted, else
// what is wrong.
std::string SettingRefusal(const std::string& assignment) {
  const auto parsed = ParseSettingAssignment(assignment);
  const auto* refusal = std::get_if<std::string>(&parsed);
  return refusal != nullptr ? *refusal : std::string();
}

val SampleSettingsObject() {
  return ObjectOf(SampleSettings());
}

// A settings file's text read by the programs' reader: {settings} or the
// console lines of the refusal, naming the file.
val ReadSettingsFile(const std::string& text, const std::string& fileName) {
  const SettingsVerdict verdict = ReadSettingsText(text);
  val result = val::object();
  if (verdict.Accepted()) {
    result.set("settings", ObjectOf(*verdict.settings));
  } else {
    result.set("refusal", ListOf(BadValueLineLines(fileName, verdict.failedLine)));
  }
  return result;
}

std::string WriteSettingsFile(const val& settings) {
  return SettingsFileText(SettingsOf(settings));
}

// A study as the arguments of veldran-stats: {sets: ["NAME=VALUE" x 7],
// sweeps: ["NAME=LIST"...], runs, minErrors, seed} (numbers as decimal
// text), built by the study engine as the command line's are.
std::variant<Study, std::string> StudyOf(const val& arguments) {
  StudyArguments given;
  given.sets = emscripten::vecFromJSArray<std::string>(arguments["sets"]);
  given.sweeps = emscripten::vecFromJSArray<std::string>(arguments["sweeps"]);
  given.runs = arguments["runs"].as<std::string>();
  given.minErrors = arguments["minErrors"].as<std::string>();
  given.seed = arguments["seed"].as<std::string>();
  auto built = BuildStudy(given);
  if (auto* refusal = std::get_if<std::string>(&built)) {
    return std::move(*refusal);
  }
  return std::get<StudyRequest>(std::move(built)).study;
}

// The points of a study, {points: [settings...]}, or {refusal}.
val StudyPoints(const val& arguments) {
  const auto study = StudyOf(arguments);
  val result = val::object();
  if (const auto* refusal = std::get_if<std::string>(&study)) {
    result.set("refusal", *refusal);
    return result;
  }
  const Study& s = std::get<Study>(study);
  val points = val::array();
  for (std::size_t p = 0; p < s.PointCount(); ++p) {
    points.call<void>("push", ObjectOf(s.PointSettings(p)));
  }
  result.set("points", points);
  return result;
}

// Tells the page after every block where its share stands, and the share's
// whole counts of a point once its share of that point is done.
class ShareReport : public StudyListener {
 public:
  explicit ShareReport(val onReport) : onReport_(std::move(onReport)) {}

  void Progress(const StudyProgress& progress) override {
    val report = val::object();
    report.set("point", static_cast<double>(progress.point));
    report.set("runs", static_cast<double>(progress.runs));
    report.set("errors", static_cast<double>(progress.errors));
    onReport_(report);
  }

  void PointFinished(std::size_t point, const PointResult& result, double /*seconds*/) override {
    const DecisionTotals totals = TotalsOf(result.tally.Counts());
    val carriers = val::array();
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      const DecisionTotals carrier = CarrierTotals(result.tally.Counts(), h);
      carriers.call<void>("push",
                          val::array(std::vector<double>{static_cast<double>(carrier.errors),
                                                         static_cast<double>(carrier.decided)}));
    }
    val report = val::object();
    report.set("point", static_cast<double>(point));
    report.set("runs", static_cast<double>(result.tally.Runs()));
    report.set("errors", static_cast<double>(totals.errors));
    report.set("decided", static_cast<double>(totals.decided));
    report.set("carriers", carriers);
    report.set("finished", true);
    onReport_(report);
  }

 private:
  val onReport_;
};

// Share `index` of `count` of the study, counted on this thread by the
// study engine: {share} with the shard's JSON to be merged with the other
// shares, or, when it is the whole study, {csv, json} at once.
val CountShare(const val& arguments, double index, double count, val onReport) {
  const Study study = std::get<Study>(StudyOf(arguments));
  const Shard shard{static_cast<std::uint64_t>(index), static_cast<std::uint64_t>(count)};
  const std::atomic<bool> neverStopped{false};
  ShareReport report(std::move(onReport));
  val result = val::object();
  try {
    const StudyRun run = CountStudy(study, shard, neverStopped, report);
    if (shard.Whole()) {
      result.set("csv", ResultCsv(run.result));
      result.set("json", ResultJson(run.result, VELDRAN_VERSION));
    } else {
      result.set("share", ShardJson(run.result, VELDRAN_VERSION));
    }
  } catch (const RangeViolation& violation) {
    result.set("failure", RunTimeErrorReport(violation));
  }
  return result;
}

// The shares merged: {csv, json} with the bytes of veldran-stats, or
// {refusal}.
val MergeShares(const val& texts) {
  std::vector<ShardFile> files;
  int index = 0;
  for (std::string& text : emscripten::vecFromJSArray<std::string>(texts)) {
    files.push_back({"share " + std::to_string(++index), std::move(text)});
  }
  auto merged = MergeShards(files, VELDRAN_VERSION);
  val result = val::object();
  if (const auto* refusal = std::get_if<std::string>(&merged)) {
    result.set("refusal", *refusal);
    return result;
  }
  const StudyResult& whole = std::get<StudyResult>(merged);
  result.set("csv", ResultCsv(whole));
  result.set("json", ResultJson(whole, VELDRAN_VERSION));
  return result;
}

val Wilson95(double errors, double decided) {
  const ProportionInterval interval =
      WilsonInterval(static_cast<std::uint64_t>(errors), static_cast<std::uint64_t>(decided));
  val result = val::array();
  result.call<void>("push", interval.low);
  result.call<void>("push", interval.high);
  return result;
}

// The textbook M-DPSK symbol error rate at the model's Es/N0 for a level.
double ReferenceRate(int pskOrder, int noiseLevel) {
  return DpskSymbolErrorRate(pskOrder, ModelEsN0(noiseLevel));
}

}  // namespace

}  // namespace veldran

EMSCRIPTEN_BINDINGS(veldran) {
  using namespace veldran;
  emscripten::class_<PageRun>("PageRun")
      .constructor<const emscripten::val&, std::uint64_t>()
      .function("pixels", &PageRun::Pixels)
      .function("json", &PageRun::Json)
      .function("describe", &PageRun::Describe);
  emscripten::function("geometry", &Geometry);
  emscripten::function("settingRules", &SettingRuleList);
  emscripten::function("settingRefusal", &SettingRefusal);
  emscripten::function("sampleSettings", &SampleSettingsObject);
  emscripten::function("readSettingsFile", &ReadSettingsFile);
  emscripten::function("writeSettingsFile", &WriteSettingsFile);
  emscripten::function("studyPoints", &StudyPoints);
  emscripten::function("countShare", &CountShare);
  emscripten::function("mergeShares", &MergeShares);
  emscripten::function("wilson", &Wilson95);
  emscripten::function("referenceRate", &ReferenceRate);
}
