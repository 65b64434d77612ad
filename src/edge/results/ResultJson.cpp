#include "results/ResultJson.h"

#include <algorithm>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "results/ResultColumns.h"
#include "results/ShortestDecimal.h"
#include "results/TextPieces.h"
#include "statistics/EsN0Figures.h"
#include "statistics/RunSeed.h"
#include "study/ChainFigures.h"
#include "study/StudyArguments.h"
#include "study/SweepText.h"

namespace veldran {

namespace {

using Json = nlohmann::ordered_json;

// StudyJson writes this name and ReadShard compares it, so changing it makes shard files already
// written unreadable.
constexpr std::string_view ProgramName = "veldran-stats";

// The shifts with exclusive-or and the odd multipliers can each be undone modulo 2^64, so by this
// recipe two different runs of one study cannot get the same seed. The point does not enter into
// it: run i has the same seed at every point.
const char* const SeedOfRunText =
    "the seed of run i (from 0) of every point: x = seed * 0x9E3779B97F4A7C15 + i + 1 "
    "modulo 2^64, then x ^= x >> 30; x *= 0xBF58476D1CE4E5B9; x ^= x >> 27; "
    "x *= 0x94D049BB133111EB; x ^= x >> 31";

const char* const DesignEffectText =
    "runs as clusters of decisions: errorSquares is the sum over runs of the square of each "
    "run's error marks e; designEffect = s^2 / (m p (1 - p)) with s^2 = (errorSquares - "
    "errors^2 / runs) / (runs - 1), m = decided / runs, p = rate; clusterInterval is the "
    "Wilson interval of errors / d in decided / d decisions, d = max(1, designEffect). Each "
    "carrier's total (over its frames) and each frame's (over the carriers) has its own "
    "errorSquares, designEffect and clusterInterval alike, e then being a run's marks on that "
    "carrier or in that frame; interval is the plain Wilson interval, which takes the "
    "decisions as independent";

const char* const ModelText =
    "the model's variant: noise spec (the draws as they are), centred (the same draws less "
    "their mean 6553.5) or gaussian (zero-mean Gaussian noise of the draws' variance from the "
    "same generator words); detector spec (the rounded plane point against 0.707 and 0.925), "
    "exact-sectors (the same point against cos(pi/M)) or ideal (the unrounded comparison "
    "against cos(pi/M), every carrier decided)";

const char* const ExplainText =
    "the chain from the textbook to the modem's own model, five models counted on the same "
    "runs: each step's rate is its errors over its own decisions, its clusterInterval as for "
    "the point; ratio is the step's rate over the step before's with the paired interval "
    "R exp(-+1.96 se), se^2 = n/(n-1) sum_i (u'_i - u_i)^2, u_i = e_i/E - d_i/D of the step "
    "before and u'_i of the step, from the sums kept per block (errors e, decided d, e^2, e d, "
    "d^2 per step, e e', e d', d e', d d' per pair); where NoiseLevel is swept, each step's "
    "Es/N0 at the target rate (its log rate linear in dB between the two written Es/N0 figures "
    "that bracket it) and its loss, that Es/N0 less the textbook step's, in dB";

const char* const ReferenceText =
    "the symbol error rate of M-DPSK in white Gaussian noise at the point's Es/N0, to 7 "
    "significant digits";

const char* const ReplayText =
    "veldran-snapshot --seed S followed by --set NAME=VALUE for the point's seven settings "
    "pictures run S of the point with its error marks; the seven --set replace every value "
    "of the settings file it reads";

// The keys come from SettingRules, the same table ReadSettings walks, so a setting added there is
// both written and demanded on reading.
Json SettingsJson(const Settings& settings) {
  Json json = Json::object();
  for (const SettingRule& rule : SettingRules) {
    json[std::string(rule.name)] = settings.*(rule.field);
  }
  return json;
}

// A 64-bit seed as a decimal string: a JSON number above 2^53 loses digits
// in every reader that holds numbers as doubles (JavaScript, jq, pandas).
Json SeedJson(std::uint64_t seed) {
  return std::to_string(seed);
}

// A figure written rounded as text, as the JSON number the text reads.
Json RoundedJson(const std::string& text) {
  // The number is written back with as few digits as its double needs, so the text 12.30 appears
  // as 12.3. The text must be a valid JSON number: a leading plus sign, for instance, makes the
  // parse throw, and the writers do not catch that.
  return Json::parse(text);
}

// A model's noise and detector by their names.
Json ModelJson(const ModelVariant& variant) {
  return {{"noise", NameOf(variant.noise)}, {"detector", NameOf(variant.detector)}};
}

Json StudyJson(const StudyResult& result, std::string_view version, std::string_view kind) {
  const Study& study = result.study;
  Json json;
  json["program"] = ProgramName;
  json["version"] = version;
  json["format"] = ResultFormat;
  json["result"] = kind;
  json["seed"] = SeedJson(study.seed);
  Json arguments;
  arguments["set"] = study.setTexts;
  arguments["sweep"] = Json::array();
  for (const Sweep& sweep : study.sweeps) {
    arguments["sweep"].push_back(sweep.text);
  }
  arguments["runs"] = study.runs;
  arguments["min-errors"] = study.minErrors;
  arguments["seed"] = SeedJson(study.seed);
  if (study.variant.noise != NoiseModel::Spec) {
    arguments["noise"] = NameOf(study.variant.noise);
  }
  if (study.variant.detector != DetectorModel::Spec) {
    arguments["detector"] = NameOf(study.variant.detector);
  }
  if (study.explain) {
    arguments["explain"] = true;
    arguments["explain-at"] = study.explainAt;
  }
  json["arguments"] = arguments;
  json["base"] = SettingsJson(study.base);
  if (!study.variant.IsSpec()) {
    json["model"] = ModelJson(study.variant);
  }
  json["sweep"] = Json::array();
  for (const Sweep& sweep : study.sweeps) {
    json["sweep"].push_back({{"name", sweep.rule->name}, {"values", sweep.values}});
  }
  json["blockRuns"] = BlockRuns;
  return json;
}

// The test is whether there is a rate, not whether it is zero: a rate of 0 is written as a number,
// and null means that there is none.
Json RateJson(const DecisionTotals& totals) {
  return totals.Rate() ? Json(*totals.Rate()) : Json(nullptr);
}

void PutTotals(Json& json, const DecisionTotals& totals, bool withRate) {
  json["decided"] = totals.decided;
  json["errors"] = totals.errors;
  json["unplaced"] = totals.unplaced;
  if (withRate) {
    json["rate"] = RateJson(totals);
    const ProportionInterval interval = totals.Interval();
    json["interval"] = {interval.low, interval.high};
  }
}

Json OptionalJson(const std::optional<double>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Runs as clusters: the sum of squares that merges like the counts, the
// design effect and the interval that allows for it.
void PutClusterCounts(Json& json, const ClusterCounts& clusters) {
  json["errorSquares"] = clusters.errorSquares;
  json["designEffect"] = OptionalJson(DesignEffect(clusters));
  const ProportionInterval interval = ClusterInterval(clusters);
  json["clusterInterval"] = {interval.low, interval.high};
}

Json CarrierJson(const PointTally& tally, std::int16_t h) {
  const DecisionCounts& counts = tally.Counts();
  Json json;
  json["harmonic"] = HarmonicOf(h);
  PutTotals(json, CarrierTotals(counts, h), true);
  PutClusterCounts(json, CarrierClusterCounts(tally, h));
  const auto c = static_cast<std::size_t>(h - 1);
  json["perFrame"] = {{"frames", {2, 3, 4}},
                      {"decided", counts.decided[c]},
                      {"errors", counts.errors[c]},
                      {"unplaced", counts.unplaced[c]}};
  return json;
}

Json RatioJson(const std::optional<RateRatio>& ratio, const StepPairSums& pair) {
  Json json;
  json["to"] = ModelChain[0].name;  // replaced by the caller
  json["value"] = ratio ? Json(ratio->ratio) : Json(nullptr);
  json["interval"] = ratio && ratio->interval
                         ? Json::array({ratio->interval->low, ratio->interval->high})
                         : Json(nullptr);
  json["logStandardError"] =
      ratio && ratio->logStandardError ? Json(*ratio->logStandardError) : Json(nullptr);
  json["errorsErrors"] = pair.errorsErrors;
  json["errorsDecided"] = pair.errorsDecided;
  json["decidedErrors"] = pair.decidedErrors;
  json["decidedDecided"] = pair.decidedDecided;
  return json;
}

// Each step of the chain at the point: its sums, its rate with the runs as
// clusters, and its ratio to the step before with the paired interval.
Json ExplainJson(const PointResult& point) {
  const ChainCounts& chain = point.tally.Chain();
  const std::array<StepFigures, ChainSteps> figures = ChainFiguresOf(point.tally);
  Json steps = Json::array();
  for (std::size_t s = 0; s < figures.size(); ++s) {
    const StepFigures& figure = figures[s];
    const StepSums& sums = chain.steps[s];
    Json step;
    step["step"] = ModelChain[s].name;
    step["errors"] = sums.errors;
    step["decided"] = sums.decided;
    step["errorSquares"] = sums.errorSquares;
    step["errorsTimesDecided"] = sums.errorsTimesDecided;
    step["decidedSquares"] = sums.decidedSquares;
    step["rate"] = OptionalJson(figure.rate);
    step["designEffect"] = OptionalJson(figure.designEffect);
    step["clusterInterval"] = {figure.clusterInterval.low, figure.clusterInterval.high};
    if (s == 0) {
      step["reference"] = RoundedJson(PointReferenceText(point));
    } else {
      step["ratio"] = RatioJson(figure.ratio, chain.pairs[s - 1]);
      step["ratio"]["to"] = ModelChain[s - 1].name;
    }
    steps.push_back(step);
  }
  return {{"runs", chain.runs}, {"steps", steps}};
}

Json PointJson(const PointResult& point, const Study& study, const ResultColumns& columns) {
  const DecisionCounts& counts = point.tally.Counts();
  const DecisionTotals totals = TotalsOf(counts);
  Json json;
  json["settings"] = SettingsJson(point.settings);
  const std::optional<std::string> esN0 = PointEsN0Text(point);
  json["esN0dB"] = esN0 ? RoundedJson(*esN0) : Json(nullptr);
  const std::optional<std::string> ebN0 = PointEbN0Text(point);
  json["ebN0dB"] = ebN0 ? RoundedJson(*ebN0) : Json(nullptr);
  if (columns.reference) {
    json["reference"] = RoundedJson(PointReferenceText(point));
  }
  json["state"] = StateName(point.tally.State());
  json["runs"] = point.tally.Runs();
  PutTotals(json, totals, true);
  json["rateWithUnplaced"] = OptionalJson(totals.RateWithUnplaced());
  PutClusterCounts(json, ClusterCountsOf(point.tally));
  if (study.explain) {
    json["explain"] = ExplainJson(point);
  }
  json["carriers"] = Json::array();
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    if (Transmits(point.settings, h)) {
      json["carriers"].push_back(CarrierJson(point.tally, h));
    }
  }
  json["frames"] = Json::array();
  for (std::int16_t f = FirstDecidedFrame; f <= FrameCount; ++f) {
    Json frame;
    frame["frame"] = f;
    PutTotals(frame, FrameTotals(counts, f), true);
    PutClusterCounts(frame, FrameClusterCounts(point.tally, f));
    json["frames"].push_back(frame);
  }
  json["errorRuns"] = Json::array();
  for (const ErrorRun& run : point.tally.FirstErrorRuns()) {
    const std::uint64_t seed = SeedOfRun(study.seed, run.run);
    json["errorRuns"].push_back(
        {{"run", run.run},
         {"seed", SeedJson(seed)},
         {"marks", run.marks},
         {"replay", ReplayCommand(seed, point.settings, study.Model().CountedVariant())}});
  }
  return json;
}

Json TableJson(const DecisionCounts::Table& table) {
  Json json = Json::array();
  for (const auto& carrier : table) {
    json.push_back(carrier);
  }
  return json;
}

// The chain's sums of a block: per step errors, decided, e^2, e d, d^2;
// per pair of neighbouring steps e e', e d', d e', d d'.
Json ChainBlockJson(const ChainCounts& chain) {
  Json steps = Json::array();
  for (const StepSums& step : chain.steps) {
    steps.push_back({step.errors, step.decided, step.errorSquares, step.errorsTimesDecided,
                     step.decidedSquares});
  }
  Json pairs = Json::array();
  for (const StepPairSums& pair : chain.pairs) {
    pairs.push_back(
        {pair.errorsErrors, pair.errorsDecided, pair.decidedErrors, pair.decidedDecided});
  }
  return {{"steps", steps}, {"pairs", pairs}};
}

Json BlockJson(const BlockCount& block, bool explained) {
  Json json;
  json["block"] = block.block;
  json["runs"] = block.runs;
  json["decided"] = TableJson(block.counts.decided);
  json["errors"] = TableJson(block.counts.errors);
  json["unplaced"] = TableJson(block.counts.unplaced);
  json["errorSquares"] = block.errorSquares;
  json["carrierErrorSquares"] = block.partSquares.carrier;
  json["frameErrorSquares"] = block.partSquares.frame;
  if (explained) {
    json["chain"] = ChainBlockJson(block.chain);
  }
  json["errorRuns"] = Json::array();
  for (const ErrorRun& run : block.errorRuns) {
    json["errorRuns"].push_back({run.run, run.marks});
  }
  return json;
}

bool AllScalars(const Json& array) {
  for (const Json& item : array) {
    if (item.is_structured()) {
      return false;
    }
  }
  return true;
}

// Indented two spaces a level, with every list of plain values (a table row,
// an interval, a sweep's values) on one line.
void Print(const Json& json, int depth, std::string& out) {
  // The caller has already written the indentation or key in front of this value, so only the
  // lines inside it and its closing bracket are indented here. At depth 0 the members stand two
  // spaces in and the closing brace at the margin.
  const std::string inner(static_cast<std::size_t>(2 * depth + 2), ' ');
  if (json.is_object() && !json.empty()) {
    out += "{\n";
    bool first = true;
    for (const auto& [key, value] : json.items()) {
      // The comma goes before each member but the first, so none trails after the last. The key is
      // dumped as JSON too, which quotes and escapes it.
      out += (first ? "" : ",\n") + inner + Json(key).dump() + ": ";
      Print(value, depth + 1, out);
      first = false;
    }
    out += "\n" + std::string(static_cast<std::size_t>(2 * depth), ' ') + "}";
  } else if (json.is_array() && !json.empty() && !AllScalars(json)) {
    out += "[\n";
    for (std::size_t i = 0; i < json.size(); ++i) {
      out += (i == 0 ? "" : ",\n") + inner;
      Print(json[i], depth + 1, out);
    }
    out += "\n" + std::string(static_cast<std::size_t>(2 * depth), ' ') + "]";
  } else if (json.is_array()) {
    // An empty list also comes here and prints as []. An empty object goes to the last branch,
    // where dump gives {}.
    out += "[";
    for (std::size_t i = 0; i < json.size(); ++i) {
      out += (i == 0 ? "" : ", ") + json[i].dump();
    }
    out += "]";
  } else {
    out += json.dump();
  }
}

// A document as Print prints it whose last member, `name`, is a list of
// `count` objects, each made by `make` when its turn comes and dropped once
// printed: the memory is the head and one item, whatever the count.
template <typename MakeItem>
void PrintWithList(const Json& head, const char* name, std::size_t count, const MakeItem& make,
                   const TextSink& sink) {
  PieceBuffer buffer(sink);
  std::string& out = buffer.Text();
  out += "{\n";
  for (const auto& [key, value] : head.items()) {
    out += "  " + Json(key).dump() + ": ";
    Print(value, 1, out);
    out += ",\n";
  }
  out += "  " + Json(name).dump() + ": ";
  if (count == 0) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < count; ++i) {
      out += i == 0 ? "    " : ",\n    ";
      Print(make(i), 2, out);
      buffer.Ready();
    }
    out += "\n  ]";
  }
  out += "\n}\n";
}

}  // namespace

std::string ReplayCommand(std::uint64_t seed, const Settings& settings,
                          const ModelVariant& variant) {
  const std::string model = VariantArguments(variant);
  return "veldran-snapshot --seed " + std::to_string(seed) + " " + SetArgumentsOf(settings) +
         (model.empty() ? "" : " " + model);
}

namespace {

// The losses of each curve, where the study sweeps NoiseLevel.
Json LossesJson(const StudyResult& result) {
  Json curves = Json::array();
  for (const ChainLoss& curve : ChainLosses(result)) {
    Json esN0 = Json::object();
    Json loss = Json::object();
    for (std::size_t s = 0; s < ModelChain.size(); ++s) {
      const std::string name(ModelChain[s].name);
      esN0[name] =
          curve.esN0AtRate[s] ? RoundedJson(DecibelsText(*curve.esN0AtRate[s])) : Json(nullptr);
      if (s > 0) {
        loss[name] = curve.lossDb[s] ? RoundedJson(DecibelsText(*curve.lossDb[s])) : Json(nullptr);
      }
    }
    Json settings = Json::object();
    for (const Sweep& sweep : result.study.sweeps) {
      if (sweep.rule->name != "NoiseLevel") {
        settings[std::string(sweep.rule->name)] = curve.settings.*(sweep.rule->field);
      }
    }
    curves.push_back({{"settings", settings}, {"esN0dBAtRate", esN0}, {"lossDb", loss}});
  }
  return curves;
}

Json ExplainSectionJson(const StudyResult& result) {
  Json steps = Json::array();
  for (const ChainStep& step : ModelChain) {
    steps.push_back({{"step", step.name},
                     {"noise", NameOf(step.model.noise)},
                     {"detector", NameOf(step.model.detector)},
                     {"adds", step.adds}});
  }
  Json json;
  json["note"] = ExplainText;
  json["reference"] = ReferenceText;  // the textbook step's
  json["at"] = result.study.explainAt;
  json["steps"] = steps;
  if (SweepsNoiseLevel(result.study)) {
    json["curves"] = LossesJson(result);
  }
  return json;
}

}  // namespace

void WriteResultJson(const StudyResult& result, std::string_view version,
                     const ResultColumns& columns, const TextSink& sink) {
  Json json = StudyJson(result, version, result.Partial() ? "partial" : "complete");
  json["seedOfRun"] = SeedOfRunText;
  json["replay"] = ReplayText;
  json["esN0"] = EsN0Note;
  json["designEffect"] = DesignEffectText;
  if (columns.reference) {
    json["reference"] = ReferenceText;
  }
  if (!result.study.variant.IsSpec()) {
    json["modelNote"] = ModelText;
  }
  if (result.study.explain) {
    json["explain"] = ExplainSectionJson(result);
  }
  PrintWithList(
      json, "points", result.points.size(),
      [&result, &columns](std::size_t p) {
        return PointJson(result.points[p], result.study, columns);
      },
      sink);
}

std::string ResultJson(const StudyResult& result, std::string_view version,
                       const ResultColumns& columns) {
  return Gathered([&](const TextSink& sink) { WriteResultJson(result, version, columns, sink); });
}

// A part as one line, as nlohmann's compact dump of the whole document
// would give it, written a block at a time.
void WriteShardJson(const StudyResult& result, std::string_view version, const TextSink& sink) {
  Json json = StudyJson(result, version, "shard");
  json["shard"] = {{"index", result.shard.index}, {"count", result.shard.count}};
  PieceBuffer buffer(sink);
  std::string& out = buffer.Text();
  out = json.dump();
  out.pop_back();  // the closing brace, which comes after the points
  out += ",\"points\":[";
  for (std::size_t p = 0; p < result.points.size(); ++p) {
    const PointResult& point = result.points[p];
    out += p == 0 ? "{\"settings\":" : ",{\"settings\":";
    out += SettingsJson(point.settings).dump();
    out += ",\"state\":" + Json(StateName(point.tally.State())).dump() + ",\"blocks\":[";
    const auto& blocks = point.tally.Blocks();
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      out += b == 0 ? "" : ",";
      out += BlockJson(blocks[b], result.study.explain).dump();
      buffer.Ready();
    }
    out += "]}";
    buffer.Ready();
  }
  out += "]}\n";
}

std::string ShardJson(const StudyResult& result, std::string_view version) {
  return Gathered([&](const TextSink& sink) { WriteShardJson(result, version, sink); });
}

namespace {

// A field that is missing or not of the kind expected.
class FieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks that the value is an object before looking for the name, so a file whose top level is a
// list or a number ends in a FieldError as well. The reference points into the JSON passed in and
// holds only as long as that does.
const Json& Field(const Json& json, const char* name) {
  if (!json.is_object() || !json.contains(name)) {
    throw FieldError(std::string("no field '") + name + "'");
  }
  return json.at(name);
}

// The parser marks whole numbers from 0 to 2^64 - 1 as unsigned. Thus -1, 3.0 and 2^64, which is
// read as a double, are all refused here instead of being converted.
std::uint64_t Count(const Json& json, const char* name) {
  const Json& field = Field(json, name);
  if (!field.is_number_unsigned()) {
    throw FieldError(std::string("'") + name + "' is not a count");
  }
  return field.get<std::uint64_t>();
}

std::string Text(const Json& json, const char* name) {
  const Json& field = Field(json, name);
  if (!field.is_string()) {
    throw FieldError(std::string("'") + name + "' is not a text");
  }
  return field.get<std::string>();
}

// A seed written as its decimal digits.
std::uint64_t SeedText(const Json& json, const char* name) {
  const std::optional<std::uint64_t> seed = ParseDecimal(Text(json, name));
  if (!seed) {
    throw FieldError(std::string("'") + name + "' is not a 64-bit seed in decimal digits");
  }
  return *seed;
}

std::vector<std::string> Texts(const Json& json, const char* name) {
  const Json& field = Field(json, name);
  std::vector<std::string> texts;
  if (!field.is_array()) {
    throw FieldError(std::string("'") + name + "' is not a list");
  }
  for (const Json& item : field) {
    if (!item.is_string()) {
      throw FieldError(std::string("'") + name + "' holds something other than texts");
    }
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Settings ReadSettings(const Json& json) {
  Settings settings;
  for (const SettingRule& rule : SettingRules) {
    const std::uint64_t value = Count(json, std::string(rule.name).c_str());
    // Brought down to 100 before it is narrowed to 16 bits: 65537 would otherwise wrap round to 1
    // and could pass for a proper setting. RefusalOf then judges the narrowed value.
    const auto setting = static_cast<std::int16_t>(value > 99 ? 100 : value);
    if (auto refusal = RefusalOf(rule, setting)) {
      throw FieldError(*refusal);
    }
    settings.*(rule.field) = setting;
  }
  return settings;
}

// The base point must hold what the --set texts give: each setting the
// value of the last --set of its name.
void CheckSetTexts(const Study& study, const Settings& base) {
  for (const SettingRule& rule : SettingRules) {
    if (study.base.*(rule.field) == base.*(rule.field)) {
      continue;
    }
    const std::string named = std::string(rule.name) + "=";
    const auto last = std::find_if(
        study.setTexts.rbegin(), study.setTexts.rend(),
        [&named](const std::string& text) { return text.compare(0, named.size(), named) == 0; });
    throw FieldError("its --set '" + *last + "' contradicts its base point");
  }
}

// The sweeps as listed must be those the sweep texts give.
void CheckSweepList(const Json& list, const std::vector<Sweep>& sweeps) {
  if (!list.is_array() || list.size() != sweeps.size()) {
    throw FieldError("its sweeps do not agree with its sweep texts");
  }
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    const Json& values = Field(list[i], "values");
    // The sizes are compared before any value is read by its index. The values are then compared
    // at 64 bits, so a listed 65540 cannot pass for 4.
    if (Text(list[i], "name") != sweeps[i].rule->name || !values.is_array() ||
        values.size() != sweeps[i].values.size()) {
      throw FieldError("its sweeps do not agree with its sweep texts");
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (!values[k].is_number_unsigned() ||
          values[k].get<std::uint64_t>() != static_cast<std::uint64_t>(sweeps[i].values[k])) {
        throw FieldError("its sweeps do not agree with its sweep texts");
      }
    }
  }
}

// The model's arguments as a command line gives them: only those given.
void ReadModelArguments(const Json& arguments, StudyArguments& given) {
  if (arguments.contains("noise")) {
    given.noise = Text(arguments, "noise");
  }
  if (arguments.contains("detector")) {
    given.detector = Text(arguments, "detector");
  }
  if (arguments.contains("explain")) {
    if (arguments.at("explain") != true) {
      throw FieldError("'explain' is given, and not as true");
    }
    given.explain = true;
  }
  if (arguments.contains("explain-at")) {
    const Json& rate = arguments.at("explain-at");
    if (!rate.is_number_float()) {
      throw FieldError("'explain-at' is not a rate");
    }
    given.explainAt = ShortestDecimal(rate.get<double>());
  }
}

// The study and the share a part names (a whole result names none), built
// from its arguments as the command line that counted it would be, and
// checked against what else the file says of them.
StudyRequest ReadStudy(const Json& json) {
  const Settings base = ReadSettings(Field(json, "base"));
  const Json& arguments = Field(json, "arguments");
  StudyArguments given;
  given.base = base;
  given.sets = Texts(arguments, "set");
  given.sweeps = Texts(arguments, "sweep");
  given.runs = std::to_string(Count(arguments, "runs"));
  given.minErrors = std::to_string(Count(arguments, "min-errors"));
  given.seed = Text(arguments, "seed");
  // A part names its shard; a whole result has none.
  if (json.is_object() && json.contains("shard")) {
    const Json& shard = Field(json, "shard");
    given.shard =
        std::to_string(Count(shard, "index")) + "/" + std::to_string(Count(shard, "count"));
  }
  ReadModelArguments(arguments, given);
  auto built = BuildStudy(given);
  if (auto* refusal = std::get_if<std::string>(&built)) {
    throw FieldError("its " + *refusal);
  }
  StudyRequest& request = std::get<StudyRequest>(built);
  if (SeedText(json, "seed") != request.study.seed || Count(json, "blockRuns") != BlockRuns) {
    throw FieldError("the seed or block size do not agree");
  }
  const bool variant = !request.study.variant.IsSpec();
  if (json.contains("model") != variant ||
      (variant && json.at("model") != ModelJson(request.study.variant))) {
    throw FieldError("its model does not agree with its arguments");
  }
  CheckSetTexts(request.study, base);
  CheckSweepList(Field(json, "sweep"), request.study.sweeps);
  return request;
}

DecisionCounts::Table ReadTable(const Json& json, const char* name) {
  const Json& field = Field(json, name);
  DecisionCounts::Table table{};
  // The table has a fixed size, so the list and each of its rows must match it exactly before they
  // are indexed. A short row is refused and not filled up with zeros.
  if (!field.is_array() || field.size() != table.size()) {
    throw FieldError(std::string("'") + name + "' is not a table of 12 carriers");
  }
  for (std::size_t c = 0; c < table.size(); ++c) {
    if (!field[c].is_array() || field[c].size() != table[c].size()) {
      throw FieldError(std::string("'") + name + "' is not a table of 3 frames");
    }
    for (std::size_t f = 0; f < table[c].size(); ++f) {
      if (!field[c][f].is_number_unsigned()) {
        throw FieldError(std::string("'") + name + "' holds something other than counts");
      }
      table[c][f] = field[c][f].get<std::uint64_t>();
    }
  }
  return table;
}

// A table of counts over `runs` runs, each cell checked before any is
// added, so that no sum can wrap around: a carrier that transmits decides
// once a run and frame, placed or not, and errs only where it decided; one
// that does not has nothing. Gives the most marks one run can have.
std::uint64_t CheckedCounts(const DecisionCounts& counts, const Settings& settings,
                            std::uint64_t runs, const std::string& what) {
  std::uint64_t marksAtMost = 0;  // in one run: a decision per carrier sent and frame
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    const auto c = static_cast<std::size_t>(h - 1);
    const std::uint64_t decisions = Transmits(settings, h) ? runs : 0;
    marksAtMost += Transmits(settings, h) ? DecidedFrameCount : 0;
    for (std::size_t f = 0; f < DecidedFrameCount; ++f) {
      const std::uint64_t decided = counts.decided[c][f];
      if (decided > decisions || counts.unplaced[c][f] != decisions - decided ||
          counts.errors[c][f] > decided) {
        throw FieldError(what + " has impossible counts");
      }
    }
  }
  return marksAtMost;
}

// Each run's marks e satisfy e <= e^2 <= e * (the decisions of a run), so
// the sum of squares lies between the errors and that many times them.
void CheckErrorSquares(std::uint64_t squares, std::uint64_t errors, std::uint64_t marksAtMost,
                       const std::string& what) {
  if (squares < errors || squares > errors * marksAtMost) {
    throw FieldError(what + " has an impossible sum of squares");
  }
}

// The first runs with an error mark of `count` runs from `first` on (a
// block's, or a point's): among them, in order, each with one to
// marksAtMost marks, all of them when fewer than ten, and never more marks
// than were counted. `which` names the list, `whose` the runs.
void CheckErrorRuns(const std::vector<ErrorRun>& errorRuns, std::uint64_t first,
                    std::uint64_t count, std::uint64_t marksAtMost, std::uint64_t errors,
                    const std::string& which, const std::string& whose) {
  std::uint64_t marks = 0;
  for (std::size_t i = 0; i < errorRuns.size(); ++i) {
    const ErrorRun& errorRun = errorRuns[i];
    const bool inOrder = i == 0 || errorRun.run > errorRuns[i - 1].run;
    if (errorRun.run < first || errorRun.run - first >= count || !inOrder) {
      throw FieldError(which + " names run " + std::to_string(errorRun.run) + ", not one of " +
                       whose + " in order");
    }
    if (errorRun.marks == 0 || errorRun.marks > marksAtMost) {
      throw FieldError(which + " gives run " + std::to_string(errorRun.run) + " " +
                       std::to_string(errorRun.marks) + " marks, not 1 to " +
                       std::to_string(marksAtMost));
    }
    marks += errorRun.marks;
  }
  const bool allListed = errorRuns.size() < ErrorRunsKept;
  if (marks > errors || (allListed && marks != errors)) {
    throw FieldError(which + " does not agree with " + whose + " errors");
  }
}

// A list of exactly N counts, called `what` in a refusal.
template <std::size_t N>
std::array<std::uint64_t, N> CountsIn(const Json& list, const std::string& what) {
  std::array<std::uint64_t, N> counts{};
  if (!list.is_array() || list.size() != N) {
    throw FieldError(what + " is not a list of " + std::to_string(N) + " counts");
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!list[i].is_number_unsigned()) {
      throw FieldError(what + " holds something other than counts");
    }
    counts[i] = list[i].get<std::uint64_t>();
  }
  return counts;
}

template <std::size_t N>
std::array<std::uint64_t, N> ReadCounts(const Json& json, const char* name) {
  return CountsIn<N>(Field(json, name), std::string("'") + name + "'");
}

// A sum of squares of marks that are each at most `most`, of the marks
// `marks`: it lies between them and most times them.
bool PossibleSquares(std::uint64_t squares, std::uint64_t marks, std::uint64_t most) {
  return squares >= marks && squares <= marks * most;
}

// The squares by carrier (at most a mark a decided frame each run) and by
// frame (a mark a carrier that sends).
void ReadPartSquares(const Json& json, const Settings& settings, const std::string& what,
                     BlockCount& block) {
  block.partSquares.carrier = ReadCounts<CarrierCount>(json, "carrierErrorSquares");
  block.partSquares.frame = ReadCounts<DecidedFrameCount>(json, "frameErrorSquares");
  std::uint64_t sending = 0;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    sending += Transmits(settings, h) ? 1 : 0;
  }
  bool possible = true;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    possible =
        possible && PossibleSquares(block.partSquares.carrier[static_cast<std::size_t>(h - 1)],
                                    CarrierTotals(block.counts, h).errors, DecidedFrameCount);
  }
  for (std::int16_t f = FirstDecidedFrame; f <= FrameCount; ++f) {
    possible =
        possible &&
        PossibleSquares(block.partSquares.frame[static_cast<std::size_t>(f - FirstDecidedFrame)],
                        FrameTotals(block.counts, f).errors, sending);
  }
  if (!possible) {
    throw FieldError(what + " has an impossible sum of squares by carrier or by frame");
  }
}

// The chain's sums of a block: every step decides at most `most` a run and
// errs on at most as many as it decides; its last step is the modem's own
// model, whose counts are the block's.
void ReadChain(const Json& json, std::uint64_t most, const std::string& what, BlockCount& block) {
  const Json& steps = Field(json, "steps");
  const Json& pairs = Field(json, "pairs");
  if (!steps.is_array() || steps.size() != ChainSteps || !pairs.is_array() ||
      pairs.size() != ChainSteps - 1) {
    throw FieldError(what + ": 'chain' does not hold five steps and four pairs");
  }
  ChainCounts& chain = block.chain;
  chain.runs = block.runs;
  const std::string impossible = what + " has impossible sums of its chain";
  for (std::size_t s = 0; s < ChainSteps; ++s) {
    const auto sums = CountsIn<5>(steps[s], "a step of 'chain'");
    StepSums& step = chain.steps[s];
    step = {sums[0], sums[1], sums[2], sums[3], sums[4]};
    const bool possible = step.decided <= block.runs * most && step.errors <= step.decided &&
                          PossibleSquares(step.errorSquares, step.errors, most) &&
                          step.errorsTimesDecided >= step.errorSquares &&
                          step.errorsTimesDecided <= step.errors * most &&
                          PossibleSquares(step.decidedSquares, step.decided, most);
    if (!possible) {
      throw FieldError(impossible);
    }
  }
  const DecisionTotals totals = TotalsOf(block.counts);
  const StepSums& own = chain.steps[ChainSteps - 1];
  if (own.errors != totals.errors || own.decided != totals.decided ||
      own.errorSquares != block.errorSquares) {
    throw FieldError(what + ": the chain's last step is not the block's own counts");
  }
  for (std::size_t p = 0; p + 1 < ChainSteps; ++p) {
    const auto sums = CountsIn<4>(pairs[p], "a pair of 'chain'");
    chain.pairs[p] = {sums[0], sums[1], sums[2], sums[3]};
    const StepSums& a = chain.steps[p];
    const StepSums& b = chain.steps[p + 1];
    const bool possible = sums[0] <= a.errors * most && sums[0] <= b.errors * most &&
                          sums[1] <= a.errors * most && sums[2] <= b.errors * most &&
                          sums[3] <= a.decided * most && sums[3] <= b.decided * most;
    if (!possible) {
      throw FieldError(impossible);
    }
  }
}

// A block's first runs with an error mark, as pairs [run, marks].
void ReadErrorRuns(const Json& runs, std::uint64_t marksAtMost, BlockCount& block) {
  const std::string which = "block " + std::to_string(block.block) + ": 'errorRuns'";
  if (!runs.is_array() || runs.size() > ErrorRunsKept) {
    throw FieldError(which + " is not a list of at most ten runs");
  }
  for (const Json& run : runs) {
    if (!run.is_array() || run.size() != 2 || !run[0].is_number_unsigned() ||
        !run[1].is_number_unsigned()) {
      throw FieldError(which + " holds something other than pairs of counts");
    }
    block.errorRuns.push_back({run[0].get<std::uint64_t>(), run[1].get<std::uint64_t>()});
  }
  CheckErrorRuns(block.errorRuns, block.block * BlockRuns, block.runs, marksAtMost,
                 block.counts.TotalErrors(), which, "the block's");
}

BlockCount ReadBlock(const Json& json, const Study& study, const Settings& settings) {
  BlockCount block;
  block.block = Count(json, "block");
  block.runs = Count(json, "runs");
  if (block.block >= study.BlockCount() || block.runs != study.RunsInBlock(block.block)) {
    throw FieldError("block " + std::to_string(block.block) + " does not fit the runs");
  }
  block.counts.decided = ReadTable(json, "decided");
  block.counts.errors = ReadTable(json, "errors");
  block.counts.unplaced = ReadTable(json, "unplaced");
  const std::string what = "block " + std::to_string(block.block);
  const std::uint64_t marksAtMost = CheckedCounts(block.counts, settings, block.runs, what);
  block.errorSquares = Count(json, "errorSquares");
  CheckErrorSquares(block.errorSquares, block.counts.TotalErrors(), marksAtMost, what);
  ReadPartSquares(json, settings, what, block);
  if (study.explain) {
    ReadChain(Field(json, "chain"), marksAtMost, what, block);
  }
  ReadErrorRuns(Field(json, "errorRuns"), marksAtMost, block);
  return block;
}

// A block as ParsedOnce keeps it, its object again; anything else as it is.
Json BlockObject(const Json& item) {
  if (!item.is_binary()) {
    return item;
  }
  const Json::binary_t& text = item.get_binary();
  return Json::parse(text.begin(), text.end());
}

PointTally ReadPointBlocks(const Json& json, const Study& study, Shard shard,
                           const Settings& settings) {
  PointTally tally(study, shard, true);
  const Json& blocks = Field(json, "blocks");
  if (!blocks.is_array()) {
    throw FieldError("'blocks' is not a list");
  }
  for (const Json& item : blocks) {
    BlockCount block = ReadBlock(BlockObject(item), study, settings);
    if (tally.Finished() || block.block != tally.NextBlock()) {
      throw FieldError("block " + std::to_string(block.block) + " is not the shard's next");
    }
    tally.Fold(std::move(block));
  }
  if (Text(json, "state") != StateName(tally.State())) {
    throw FieldError("a point's state does not agree with its blocks");
  }
  return tally;
}

// A file of this program in this format, written by this version: the
// bytes of another may mean something else.
void CheckWrittenHere(const Json& json, std::string_view version) {
  if (!json.contains("format")) {
    throw FieldError("written in format 1 (no 'format' field), not " +
                     std::to_string(ResultFormat));
  }
  if (const Json& format = json.at("format"); format != ResultFormat) {
    throw FieldError("written in format " + format.dump() + ", not " +
                     std::to_string(ResultFormat));
  }
  if (const std::string written = Text(json, "version"); written != version) {
    throw FieldError("written by veldran-stats " + written + ", not " + std::string(version));
  }
}

// Each point as its sweep makes it, read by `read`.
template <typename ReadPoint>
void ReadPoints(const Json& json, StudyResult& result, const ReadPoint& read) {
  const Json& points = Field(json, "points");
  if (!points.is_array() || points.size() != result.study.PointCount()) {
    throw FieldError("it does not hold a point for every point of its sweep");
  }
  for (std::size_t p = 0; p < points.size(); ++p) {
    const Settings settings = result.study.PointSettings(p);
    if (!(ReadSettings(Field(points[p], "settings")) == settings)) {
      throw FieldError("point " + std::to_string(p + 1) + " is not its sweep's");
    }
    result.points.push_back({settings, read(points[p], settings, p)});
  }
}

StudyResult ReadShard(const Json& json, std::string_view version) {
  if (Text(json, "program") != ProgramName || Text(json, "result") != "shard") {
    throw FieldError("not a shard's result of veldran-stats (written with --shard)");
  }
  CheckWrittenHere(json, version);
  Field(json, "shard");  // a part names its shard
  StudyResult result;
  StudyRequest request = ReadStudy(json);
  result.study = std::move(request.study);
  result.shard = request.shard;
  ReadPoints(json, result, [&result](const Json& point, const Settings& settings, std::size_t) {
    return ReadPointBlocks(point, result.study, result.shard, settings);
  });
  return result;
}

// The three frames' counts of one carrier.
void ReadFrames(const Json& perFrame, const char* name, std::array<std::uint64_t, 3>& row) {
  const Json& field = Field(perFrame, name);
  if (!field.is_array() || field.size() != row.size()) {
    throw FieldError(std::string("'") + name + "' is not a list of 3 frames");
  }
  for (std::size_t f = 0; f < row.size(); ++f) {
    if (!field[f].is_number_unsigned()) {
      throw FieldError(std::string("'") + name + "' holds something other than counts");
    }
    row[f] = field[f].get<std::uint64_t>();
  }
}

// The counts of every carrier that transmits, in carrier order; the others
// decide nothing.
DecisionCounts ReadCarrierCounts(const Json& carriers, const Settings& settings,
                                 const std::string& what) {
  DecisionCounts counts;
  std::size_t listed = 0;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    if (!Transmits(settings, h)) {
      continue;
    }
    if (!carriers.is_array() || listed >= carriers.size()) {
      throw FieldError(what + " does not list every carrier that transmits");
    }
    const Json& perFrame = Field(carriers[listed++], "perFrame");
    const auto c = static_cast<std::size_t>(h - 1);
    ReadFrames(perFrame, "decided", counts.decided[c]);
    ReadFrames(perFrame, "errors", counts.errors[c]);
    ReadFrames(perFrame, "unplaced", counts.unplaced[c]);
  }
  if (!carriers.is_array() || listed != carriers.size()) {
    throw FieldError(what + " lists carriers that do not transmit");
  }
  return counts;
}

// The squares by carrier and by frame of a point of a whole result, as its
// carriers and frames give them, held to what a block's may be.
void ReadPointPartSquares(const Json& json, const Settings& settings, const std::string& what,
                          BlockCount& sum) {
  const Json& carriers = Field(json, "carriers");
  Json squares = Json::object();
  squares["carrierErrorSquares"] = Json::array();
  std::size_t listed = 0;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    squares["carrierErrorSquares"].push_back(
        Transmits(settings, h) ? Field(carriers[listed++], "errorSquares") : Json(0u));
  }
  squares["frameErrorSquares"] = Json::array();
  const Json& frames = Field(json, "frames");
  if (!frames.is_array() || frames.size() != DecidedFrameCount) {
    throw FieldError(what + ": 'frames' is not a list of 3 frames");
  }
  for (const Json& frame : frames) {
    squares["frameErrorSquares"].push_back(Field(frame, "errorSquares"));
  }
  ReadPartSquares(squares, settings, what, sum);
}

// The chain's sums of a point of a whole result, from its steps as written.
void ReadPointChain(const Json& json, std::uint64_t most, const std::string& what,
                    BlockCount& sum) {
  if (Count(json, "runs") != sum.runs) {
    throw FieldError(what + ": its chain does not count its runs");
  }
  const Json& steps = Field(json, "steps");
  if (!steps.is_array() || steps.size() != ChainSteps) {
    throw FieldError(what + ": its chain does not hold five steps");
  }
  Json chain = {{"steps", Json::array()}, {"pairs", Json::array()}};
  for (std::size_t s = 0; s < ChainSteps; ++s) {
    const Json& step = steps[s];
    chain["steps"].push_back({Field(step, "errors"), Field(step, "decided"),
                              Field(step, "errorSquares"), Field(step, "errorsTimesDecided"),
                              Field(step, "decidedSquares")});
    if (s > 0) {
      const Json& ratio = Field(step, "ratio");
      chain["pairs"].push_back({Field(ratio, "errorsErrors"), Field(ratio, "errorsDecided"),
                                Field(ratio, "decidedErrors"), Field(ratio, "decidedDecided")});
    }
  }
  ReadChain(chain, most, what, sum);
}

// A point of a whole result: the sum of its blocks counted so far, in
// order from the first, which the point goes on from.
PointTally ReadPointSum(const Json& json, const Study& study, const Settings& settings,
                        std::size_t p) {
  const std::string what = "point " + std::to_string(p + 1);
  BlockCount sum;
  sum.runs = Count(json, "runs");
  const std::uint64_t blocks = (sum.runs + BlockRuns - 1) / BlockRuns;
  if (blocks > study.BlockCount() ||
      (blocks > 0 && sum.runs != (blocks - 1) * BlockRuns + study.RunsInBlock(blocks - 1))) {
    throw FieldError(what + ": its runs are not whole blocks of its study");
  }
  sum.counts = ReadCarrierCounts(Field(json, "carriers"), settings, what);
  const std::uint64_t marksAtMost = CheckedCounts(sum.counts, settings, sum.runs, what);
  sum.errorSquares = Count(json, "errorSquares");
  CheckErrorSquares(sum.errorSquares, sum.counts.TotalErrors(), marksAtMost, what);
  ReadPointPartSquares(json, settings, what, sum);
  if (study.explain) {
    ReadPointChain(Field(json, "explain"), marksAtMost, what, sum);
  }
  const Json& errorRuns = Field(json, "errorRuns");
  const std::string which = what + ": 'errorRuns'";
  if (!errorRuns.is_array() || errorRuns.size() > ErrorRunsKept) {
    throw FieldError(which + " is not a list of at most ten runs");
  }
  for (const Json& run : errorRuns) {
    sum.errorRuns.push_back({Count(run, "run"), Count(run, "marks")});
  }
  CheckErrorRuns(sum.errorRuns, 0, sum.runs, marksAtMost, sum.counts.TotalErrors(), which,
                 "the point's");
  PointTally tally(study, Shard{}, false);
  tally.FoldSum(blocks, sum);
  return tally;
}

// Where the text a writer gives first parts from `text`, as a message names
// it, or nothing when they are the same: compared piece by piece as
// written, never held whole.
std::optional<std::string> FirstDifferingLine(std::string_view text,
                                              const std::function<void(const TextSink&)>& write) {
  std::size_t compared = 0;
  std::optional<std::size_t> at;
  write([&](std::string_view piece) {
    if (at) {
      return;
    }
    const std::string_view own = text.substr(compared, piece.size());
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(own.begin(), own.end(), piece.begin()).first - own.begin());
    if (same < piece.size()) {
      at = compared + same;
    }
    compared += piece.size();
  });
  if (!at && compared != text.size()) {
    at = compared;
  }
  if (!at) {
    return std::nullopt;
  }
  return "line " + std::to_string(std::count(text.begin(), text.begin() + *at, '\n') + 1);
}

// A whole result, complete or partial. Its counts decide every other figure
// in it, so it must be byte for byte what they give.
StudyResult ReadWhole(const Json& json, std::string_view text, std::string_view version) {
  CheckWrittenHere(json, version);
  if (json.contains("shard")) {
    throw FieldError("a whole result names no shard");
  }
  StudyResult result;
  result.study = ReadStudy(json).study;
  ReadPoints(json, result, [&result](const Json& point, const Settings& settings, std::size_t p) {
    return ReadPointSum(point, result.study, settings, p);
  });
  const ResultColumns columns{json.contains("reference")};
  const auto differing = FirstDifferingLine(
      text, [&](const TextSink& sink) { WriteResultJson(result, version, columns, sink); });
  if (differing) {
    throw FieldError(*differing + " is not what its counts give");
  }
  return result;
}

// The containers open while a text is parsed, each with the key it stands
// under ("" in a list), and the keys each object has given so far.
struct OpenContainer {
  bool list = false;
  std::string name;
  std::vector<std::string> keys;
};

// The parsed text, refused when an object gives a key twice (the reader
// would keep the last silently). Each block of a part is kept as its text
// in one binary value (which no JSON text itself gives), read by
// BlockObject when its turn comes: a part's blocks then take about their
// own size, not the many times more of their parsed objects.
Json ParsedOnce(std::string_view text) {
  std::vector<OpenContainer> open;
  std::string pendingKey;
  std::string twice;
  const Json::parser_callback_t note = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start: {
        const bool inList = !open.empty() && open.back().list;
        open.push_back({event == Json::parse_event_t::array_start, inList ? "" : pendingKey, {}});
        pendingKey.clear();
        break;
      }
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        open.pop_back();
        pendingKey.clear();
        if (event == Json::parse_event_t::object_end && !open.empty() && open.back().list &&
            open.back().name == "blocks") {
          const std::string block = parsed.dump();
          parsed = Json::binary(std::vector<std::uint8_t>(block.begin(), block.end()));
        }
        break;
      case Json::parse_event_t::key: {
        pendingKey = parsed.get<std::string>();
        std::vector<std::string>& seen = open.back().keys;
        if (std::find(seen.begin(), seen.end(), pendingKey) != seen.end()) {
          twice = twice.empty() ? pendingKey : twice;
        }
        seen.push_back(pendingKey);
        break;
      }
      case Json::parse_event_t::value:
        break;
    }
    return true;
  };
  Json json = Json::parse(text, note);
  if (!twice.empty()) {
    throw FieldError("'" + twice + "' is given twice in one object");
  }
  return json;
}

// The text read by `read`, or what is wrong with it; `what` is what it
// should have been.
template <typename Read>
std::variant<StudyResult, std::string> Guarded(std::string_view text, std::string_view what,
                                               const Read& read) {
  Json json;
  try {
    json = ParsedOnce(text);
  } catch (const Json::exception& error) {
    // A syntax error, or a number no double holds (1e400), or any other
    // refusal of the reader.
    return std::string("not JSON: ") + error.what();
  } catch (const FieldError& error) {
    return std::string(error.what());
  }
  try {
    return read(json);
  } catch (const FieldError& error) {
    return std::string(error.what());
  } catch (const Json::exception& error) {
    return "not " + std::string(what) + ": " + error.what();
  }
}

}  // namespace

std::variant<StudyResult, std::string> ReadShardJson(std::string_view text,
                                                     std::string_view version) {
  return Guarded(text, "a shard's result",
                 [version](const Json& json) { return ReadShard(json, version); });
}

std::variant<StudyResult, std::string> ReadCountsJson(std::string_view text,
                                                      std::string_view version) {
  return Guarded(text, "a result of veldran-stats", [text, version](const Json& json) {
    const std::string kind = Text(json, "result");
    if (Text(json, "program") != ProgramName ||
        (kind != "shard" && kind != "complete" && kind != "partial")) {
      throw FieldError("not a result of veldran-stats");
    }
    return kind == "shard" ? ReadShard(json, version) : ReadWhole(json, text, version);
  });
}

}  // namespace veldran
