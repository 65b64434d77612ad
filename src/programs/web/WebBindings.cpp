// The page's way into the simulator: the run drawn as RGBA pixels with its
// JSON and its pointer readout, the settings checked, read and written as
// the programs do, and the statistics: dealt out block by block on the
// page's main thread, counted in its workers, and written as the files
// veldran-stats writes.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/RangeViolation.h"
#include "json/SnapshotJson.h"
#include "picture/DrawnRun.h"
#include "results/ResultJson.h"
#include "results/ResultTable.h"
#include "settings/SampleSettings.h"
#include "settings/SettingRules.h"
#include "settings/SettingsMessages.h"
#include "settings/SettingsReader.h"
#include "statistics/EbN0.h"
#include "statistics/EsN0Figures.h"
#include "statistics/Wilson.h"
#include "study/BlockDealer.h"
#include "study/ChainFigures.h"
#include "study/StudyArguments.h"
#include "web/BlockWords.h"
#include "web/PagePng.h"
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

// A text the page may leave out (undefined or null).
std::optional<std::string> OptionalText(const val& object, const char* name) {
  const val value = object[name];
  if (value.isUndefined() || value.isNull()) {
    return std::nullopt;
  }
  return value.as<std::string>();
}

// A name's refusal after the argument's name; "" for a name accepted.
template <typename Model>
std::string RefusalOf(const std::variant<Model, std::string>& parsed, const char* name) {
  const auto* refusal = std::get_if<std::string>(&parsed);
  return refusal != nullptr ? std::string(name) + ": " + *refusal : std::string();
}

// What is wrong with a page's model object {noise, detector}, in the
// words of the command line's refusal ("noise: must be spec, centred or
// gaussian: X"); "" when each is left out or a name of the model's choices.
std::string VariantRefusal(const val& model) {
  if (model.isUndefined() || model.isNull()) {
    return {};
  }
  if (const auto noise = OptionalText(model, "noise")) {
    if (std::string refusal = RefusalOf(ParseNoiseModel(*noise), "noise"); !refusal.empty()) {
      return refusal;
    }
  }
  if (const auto detector = OptionalText(model, "detector")) {
    return RefusalOf(ParseDetectorModel(*detector), "detector");
  }
  return {};
}

// The variant a page's model object names; a name the model's readers
// refuse is a JavaScript error with their message.
ModelVariant VariantOf(const val& model) {
  ModelVariant variant;
  if (const std::string refusal = VariantRefusal(model); !refusal.empty()) {
    val::global("Error").new_(refusal).throw_();
  }
  if (model.isUndefined() || model.isNull()) {
    return variant;
  }
  if (const auto noise = OptionalText(model, "noise")) {
    variant.noise = std::get<NoiseModel>(ParseNoiseModel(*noise));
  }
  if (const auto detector = OptionalText(model, "detector")) {
    variant.detector = std::get<DetectorModel>(ParseDetectorModel(*detector));
  }
  return variant;
}

// One run as the page shows it: its picture as RGBA bytes in the colours
// shown, its values, and what lies under the pointer.
class PageRun {
 public:
  PageRun(const val& settings, std::uint64_t seed) : PageRun(settings, seed, val::undefined()) {}

  // The run of a variant, {noise, detector} by their names (either left
  // out: the modem's own), as --noise and --detector take them.
  PageRun(const val& settings, std::uint64_t seed, const val& model)
      : run_(DrawSeededRun(SettingsOf(settings), VariantOf(model), seed)) {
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
    return SnapshotJson(run_.seed, run_.settings, run_.recorder.Frames(), run_.variant);
  }
  // The variant as the window's title and the PNG name it; "" for the
  // modem's own.
  std::string Model() const { return VariantText(run_.variant); }
  // The PNG file veldran-snapshot writes of the run, with the text chunk
  // that names a variant; a copy the page may keep.
  val Png() const {
    const std::vector<std::uint8_t> png = PagePng(run_.screen, PictureTexts(run_));
    return val(emscripten::typed_memory_view(png.size(), png.data())).call<val>("slice");
  }
  // The command that draws the same run, the variant's options with it.
  std::string Command() const { return ReplayCommand(run_.seed, run_.settings, run_.variant); }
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

// A settings file's text read by the programs' reader: {settings}, or the
// console lines of the refusal, naming the file, with the line refused and
// what that line must begin with ("PskOrder's value, 2, 4 or 8").
val ReadSettingsFile(const std::string& text, const std::string& fileName) {
  const SettingsVerdict verdict = ReadSettingsText(text);
  val result = val::object();
  if (verdict.Accepted()) {
    result.set("settings", ObjectOf(*verdict.settings));
    return result;
  }
  result.set("refusal", ListOf(BadValueLineLines(fileName, verdict.failedLine)));
  result.set("line", static_cast<int>(verdict.failedLine));
  for (const SettingRule& rule : SettingRules) {
    if (rule.line == verdict.failedLine) {
      result.set("reason", std::string(rule.name) + "'s value, " + std::string(rule.accepted));
    }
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
  // The model, as --noise, --detector, --explain and --explain-at: each
  // may be left out.
  given.noise = OptionalText(arguments, "noise");
  given.detector = OptionalText(arguments, "detector");
  given.explain = !arguments["explain"].isUndefined() && arguments["explain"].as<bool>();
  given.explainAt = OptionalText(arguments, "explainAt");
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

// The columns the files of a study take besides the counts: the reference
// when asked for (--reference).
ResultColumns ColumnsOf(bool reference) {
  return ResultColumns{reference};
}

// 64-bit words travel as a Uint32Array of their halves, low half first
// (WebAssembly's own order in memory).
val HalvesView(std::vector<std::uint64_t>& words) {
  return val(emscripten::typed_memory_view(2 * words.size(),
                                           reinterpret_cast<std::uint32_t*>(words.data())));
}

std::vector<std::uint64_t> WordsOf(const val& halves) {
  std::vector<std::uint64_t> words(halves["length"].as<std::size_t>() / 2);
  HalvesView(words).call<void>("set", halves);
  return words;
}

val IntervalOf(const ProportionInterval& interval) {
  return val::array(std::vector<double>{interval.low, interval.high});
}

// The chain's steps of a point: [{step, errors, decided, rate,
// clusterInterval, ratio, ratioInterval}] (ratio and its interval null for
// the first step and where there is none).
val ChainOf(const PointTally& tally) {
  val steps = val::array();
  const std::array<StepFigures, ChainSteps> figures = ChainFiguresOf(tally);
  for (std::size_t s = 0; s < figures.size(); ++s) {
    const StepFigures& figure = figures[s];
    val step = val::object();
    step.set("step", std::string(ModelChain[s].name));
    step.set("errors", static_cast<double>(figure.clusters.errors));
    step.set("decided", static_cast<double>(figure.clusters.decided));
    step.set("rate", figure.rate ? val(*figure.rate) : val::null());
    step.set("clusterInterval", IntervalOf(figure.clusterInterval));
    const bool ratio = figure.ratio.has_value();
    step.set("ratio", ratio ? val(figure.ratio->ratio) : val::null());
    step.set("ratioInterval", ratio && figure.ratio->interval
                                  ? val::array(std::vector<double>{figure.ratio->interval->low,
                                                                   figure.ratio->interval->high})
                                  : val::null());
    steps.call<void>("push", step);
  }
  return steps;
}

// What is wrong with a page's model object {noise, detector}, in the
// words the command line's refusal takes ("noise: must be spec, centred or
// gaussian: X"); "" when both are names of the model's choices.
// The point's counts for the live view: {runs, errors, decided,
// decidedErrors, errorSquares, clusterInterval, carriers: [[errors,
// decided, errorSquares, clusterLow, clusterHigh] x 12], finished, and the
// chain's steps of a study that explains its rates}; the cluster intervals
// are the plots' bars.
val PointCounts(const PointResult& point, bool finished, bool explained) {
  const DecisionCounts& counts = point.tally.Counts();
  const DecisionTotals totals = TotalsOf(counts);
  val carriers = val::array();
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    const ClusterCounts carrier = CarrierClusterCounts(point.tally, h);
    const ProportionInterval interval = ClusterInterval(carrier);
    carriers.call<void>(
        "push", val::array(std::vector<double>{
                    static_cast<double>(carrier.errors), static_cast<double>(carrier.decided),
                    static_cast<double>(carrier.errorSquares), interval.low, interval.high}));
  }
  val result = val::object();
  result.set("runs", static_cast<double>(point.tally.Runs()));
  result.set("errors", static_cast<double>(point.tally.Errors()));
  result.set("decided", static_cast<double>(totals.decided));
  result.set("decidedErrors", static_cast<double>(totals.errors));
  result.set("errorSquares", static_cast<double>(point.tally.ErrorSquares()));
  result.set("clusterInterval", IntervalOf(ClusterInterval(ClusterCountsOf(point.tally))));
  result.set("carriers", carriers);
  result.set("finished", finished);
  if (explained) {
    result.set("chain", ChainOf(point.tally));
  }
  return result;
}

// A study as the page runs it, on its main thread: the study engine's
// dealer hands the blocks out to the workers and folds their counts back
// under the stop rule, as veldran-stats' threads take them; so the page
// counts what veldran-stats counts and writes its bytes, for any number of
// workers.
class PageStudy {
 public:
  explicit PageStudy(const val& arguments)
      : study_(std::get<Study>(StudyOf(arguments))), dealer_(study_, Shard{}) {}

  // {point, block} to count, or {wait: true}, or {done: true}.
  val Next() {
    const BlockTask task = dealer_.Next();
    val result = val::object();
    if (task.kind == BlockTask::Count) {
      result.set("point", static_cast<double>(task.point));
      result.set("block", static_cast<double>(task.block));
    } else {
      result.set(task.kind == BlockTask::Wait ? "wait" : "done", true);
    }
    return result;
  }

  // A worker's counted block, as its words' halves; true when it ended its
  // point.
  bool Deliver(double point, const val& words) {
    const std::vector<std::uint64_t> list = WordsOf(words);
    return dealer_.Deliver(static_cast<std::size_t>(point), BlockOfWords(list));
  }

  val Point(double point) const {
    const auto p = static_cast<std::size_t>(point);
    return PointCounts(dealer_.Point(p), dealer_.Finished(p), study_.explain);
  }

  // The runs the points took: those the files count.
  double Runs() const {
    double runs = 0;
    for (const PointResult& point : dealer_.Result().points) {
      runs += static_cast<double>(point.tally.Runs());
    }
    return runs;
  }

  // {csv, json}: the bytes veldran-stats --csv and --json write.
  val Files(bool reference) const {
    val result = val::object();
    result.set("csv", ResultCsv(dealer_.Result(), ColumnsOf(reference)));
    result.set("csvLong", ResultCsvLong(dealer_.Result()));
    result.set("json", ResultJson(dealer_.Result(), VELDRAN_VERSION, ColumnsOf(reference)));
    return result;
  }

 private:
  Study study_;
  BlockDealer dealer_;
};

// A worker's side: the blocks it is handed, counted, as words for the page;
// a run's range violation as {failure} with the report the programs print.
class PageCounter {
 public:
  explicit PageCounter(const val& arguments) : counter_(std::get<Study>(StudyOf(arguments))) {}

  val Count(double point, double block) {
    val result = val::object();
    try {
      const BlockCount counted =
          counter_.Count(static_cast<std::size_t>(point), static_cast<std::uint64_t>(block));
      words_ = BlockWords(counted);
      // A copy: the view would move with the module's memory.
      result.set("words", HalvesView(words_).call<val>("slice"));
      result.set("runs", static_cast<double>(counted.runs));
    } catch (const RangeViolation& violation) {
      result.set("failure", RunTimeErrorReport(violation));
    }
    return result;
  }

 private:
  BlockCounter counter_;
  std::vector<std::uint64_t> words_;
};

// The 95 % interval with the runs as clusters, the plots' bars, from a
// total's counts and its sum of squares of marks.
val Cluster95(double runs, double decided, double errors, double errorSquares) {
  return IntervalOf(ClusterInterval(
      {static_cast<std::uint64_t>(runs), static_cast<std::uint64_t>(decided),
       static_cast<std::uint64_t>(errors), static_cast<std::uint64_t>(errorSquares)}));
}

// Es/N0 of a full window as veldran-stats writes it ("13.88"); "" without
// noise.
std::string EsN0Text(int noiseLevel) {
  return EsN0DecibelsText(noiseLevel).value_or("");
}

// Eb/N0 of a full window as veldran-stats writes it ("10.87"); "" without
// noise.
std::string EbN0Text(int noiseLevel, int pskOrder) {
  return EbN0DecibelsText(noiseLevel, pskOrder).value_or("");
}

val Wilson95(double errors, double decided) {
  const ProportionInterval interval =
      WilsonInterval(static_cast<std::uint64_t>(errors), static_cast<std::uint64_t>(decided));
  val result = val::array();
  result.call<void>("push", interval.low);
  result.call<void>("push", interval.high);
  return result;
}

// The textbook M-DPSK symbol error rate at the model's Es/N0 for a level,
// as veldran-stats writes it in its reference column.
std::string ReferenceRate(int pskOrder, int noiseLevel) {
  return ReferenceRateText(pskOrder, noiseLevel);
}

}  // namespace

}  // namespace veldran

EMSCRIPTEN_BINDINGS(veldran) {
  using namespace veldran;
  emscripten::class_<PageRun>("PageRun")
      .constructor<const emscripten::val&, std::uint64_t>()
      .constructor<const emscripten::val&, std::uint64_t, const emscripten::val&>()
      .function("model", &PageRun::Model)
      .function("png", &PageRun::Png)
      .function("command", &PageRun::Command)
      .function("pixels", &PageRun::Pixels)
      .function("json", &PageRun::Json)
      .function("describe", &PageRun::Describe);
  emscripten::function("geometry", &Geometry);
  emscripten::function("variantRefusal", &VariantRefusal);
  emscripten::function("settingRules", &SettingRuleList);
  emscripten::function("settingRefusal", &SettingRefusal);
  emscripten::function("sampleSettings", &SampleSettingsObject);
  emscripten::function("readSettingsFile", &ReadSettingsFile);
  emscripten::function("writeSettingsFile", &WriteSettingsFile);
  emscripten::function("studyPoints", &StudyPoints);
  emscripten::class_<PageStudy>("PageStudy")
      .constructor<const emscripten::val&>()
      .function("next", &PageStudy::Next)
      .function("deliver", &PageStudy::Deliver)
      .function("point", &PageStudy::Point)
      .function("runs", &PageStudy::Runs)
      .function("files", &PageStudy::Files);
  emscripten::class_<PageCounter>("PageCounter")
      .constructor<const emscripten::val&>()
      .function("count", &PageCounter::Count);
  emscripten::function("wilson", &Wilson95);
  emscripten::function("clusterInterval", &Cluster95);
  emscripten::function("esN0", &EsN0Text);
  emscripten::function("ebN0", &EbN0Text);
  emscripten::function("referenceRate", &ReferenceRate);
}
