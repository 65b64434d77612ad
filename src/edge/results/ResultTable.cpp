/*
 * Turns a study's counted points into text: an aligned table with closing lines on the chain and
 * the Es/N0 column, a CSV with one line per point, and a long CSV with a line per sending carrier
 * and frame. Figures are worked out from each point's tally as its line is made. Headings and rows
 * are built by separate code, so a column added, moved or made conditional in one must change in
 * the other too. Both CSV writers append to the text of a PieceBuffer and call Ready after each
 * point; the string versions run the same writers.
 */
#include "results/ResultTable.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "results/ShortestDecimal.h"
#include "statistics/DesignEffect.h"
#include "statistics/EsN0Figures.h"
#include "study/ChainFigures.h"

namespace veldran {

namespace {

// Right-aligns without cutting: "45" at width 4 gets two blanks, while a longer text comes back
// whole. The comparison comes first because the sizes are unsigned and a negative difference would
// wrap to a huge count.
std::string Padded(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// A column right-aligned to its width and never run into the one before:
// a text as wide as the column or wider keeps one blank ahead of it.
std::string Column(const std::string& text, std::size_t width) {
  // "1234" at width 4 becomes " 1234", five characters, so the rest of that row moves right by one
  // instead of two numbers reading as one.
  return std::string(width > text.size() ? width - text.size() : 1, ' ') + text;
}

// Zero counts as one digit, since it prints as "0".
std::size_t Digits(std::uint64_t value) {
  return std::to_string(value).size();
}

// The heading, the rows and the chain lines all take a swept setting's width from here, which
// keeps them in line. The floor of 3 leaves room for three-digit values under a shorter name.
std::size_t SettingWidth(const Sweep& sweep) {
  return std::max<std::size_t>(sweep.rule->name.size(), 3);
}

// 0.00123 gives "1.230e-03", nine characters, which leaves two blanks in a column of 11.
std::string Scientific(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3e", value);
  return text;
}

}  // namespace

// Only a reference to the study is kept, so the study must outlive the table. The fixed minimums
// hold until the counts outgrow them: 10^11 runs have 12 digits and widen the runs column to 13,
// and their 3.6 * 10^12 decisions have 13 digits and widen the decided column to 14. The added 1
// is the blank before the number.
ResultTable::ResultTable(const Study& study)
    : study_(study),
      // The rows are printed as the points finish, so the widths come from
      // what a point can count at most: its runs, 36 decisions a run.
      runsWidth_(std::max<std::size_t>(11, Digits(study.runs) + 1)),
      decidedWidth_(std::max<std::size_t>(12, Digits(study.runs * 36) + 1)),
      errorsWidth_(std::max<std::size_t>(10, Digits(study.runs * 36) + 1)),
      unplacedWidth_(std::max<std::size_t>(9, Digits(study.runs * 36) + 1)) {}

std::string ResultTable::Header() const {
  std::string line;
  for (const Sweep& sweep : study_.sweeps) {
    line += Padded(std::string(sweep.rule->name), SettingWidth(sweep)) + " ";
  }
  // The widths here are those Row uses, column for column. The state that Row may add at the end
  // has no heading.
  return line + Padded("Es/N0", 6) + Column("Eb/N0", 7) + Column("runs", runsWidth_) +
         Column("decided", decidedWidth_) + Column("errors", errorsWidth_) +
         Column("unplaced", unplacedWidth_) + Column("rate", 11) + "  95% interval           " +
         Column("deff", 6) + Column("w/unplaced", 11) + Column("runs/s", 9);
}

namespace {

// The format is passed as a function so that it runs only on a value that exists; a figure that
// cannot be given shows as "-".
std::string OrDash(const std::optional<double>& value, std::string (*format)(double)) {
  return value ? format(*value) : "-";
}

std::string Fixed2(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

std::string ResultTable::Row(const PointResult& point, std::optional<double> runsPerSecond) const {
  std::string line;
  for (const Sweep& sweep : study_.sweeps) {
    // The rule's member pointer picks the swept setting out of the point, so no setting needs a
    // case of its own here.
    line += Padded(std::to_string(point.settings.*(sweep.rule->field)), SettingWidth(sweep)) + " ";
  }
  const DecisionTotals totals = TotalsOf(point.tally.Counts());
  const ProportionInterval interval = totals.Interval();
  line += Column(PointEsN0Text(point).value_or("inf"), 6);
  line += Column(PointEbN0Text(point).value_or("inf"), 7);
  line += Column(std::to_string(point.tally.Runs()), runsWidth_);
  line += Column(std::to_string(totals.decided), decidedWidth_);
  line += Column(std::to_string(totals.errors), errorsWidth_);
  line += Column(std::to_string(totals.unplaced), unplacedWidth_);
  line += Column(OrDash(totals.Rate(), Scientific), 11);
  line += "  [" + Scientific(interval.low) + ", " + Scientific(interval.high) + "]";
  // The design effect needs the counts grouped by run, which the plain totals no longer hold, so
  // it goes back to the tally.
  line += Column(OrDash(DesignEffect(ClusterCountsOf(point.tally)), Fixed2), 6);
  line += Column(OrDash(totals.RateWithUnplaced(), Scientific), 11);
  std::string speed = "-";
  if (runsPerSecond) {
    // The cast drops the fraction: 1999.9 runs a second shows as 1999.
    speed = std::to_string(static_cast<std::uint64_t>(*runsPerSecond));
  }
  line += Column(speed, 9);
  if (point.tally.State() != PointState::AllRuns) {
    line += "  " + std::string(StateName(point.tally.State()));
  }
  return line;
}

namespace {

// In the CSV a missing figure is an empty field, not the table's "-", so that a numeric column
// holds numbers only.
std::string OptionalShortest(const std::optional<double>& value) {
  return value ? ShortestDecimal(*value) : "";
}

// Each name brings its comma after it, so the next column is appended without one. AppendSettings
// walks the same SettingRules, which keeps names and values in the same order.
void AppendSettingsHeader(std::string& csv) {
  for (const SettingRule& rule : SettingRules) {
    csv.append(rule.name).append(",");
  }
}

void AppendSettings(std::string& csv, const Settings& settings) {
  for (const SettingRule& rule : SettingRules) {
    csv.append(std::to_string(settings.*(rule.field))).append(",");
  }
}

// The comma comes before each bound, so this follows a field that was left open, and the next
// field must bring its own comma.
void AppendInterval(std::string& csv, const ProportionInterval& interval) {
  csv.append(",")
      .append(ShortestDecimal(interval.low))
      .append(",")
      .append(ShortestDecimal(interval.high));
}

// The decisions a run makes at the point: one a carrier that sends and a
// decided frame.
std::uint64_t DecisionsPerRun(const Settings& settings) {
  std::uint64_t decisions = 0;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    // Carriers are numbered from 1. With all 12 sending and three decided frames this gives 36,
    // the most a run can have; with 5 sending it gives 15.
    decisions += Transmits(settings, h) ? DecidedFrameCount : 0;
  }
  return decisions;
}

void AppendModel(std::string& csv, const ModelVariant& variant) {
  csv.append(",").append(NameOf(variant.noise)).append(",").append(NameOf(variant.detector));
}

// Decibels go through DecibelsText and not the shortest form, so they are rounded as elsewhere.
// The comma is written even without a value, to hold the column.
void AppendRounded(std::string& csv, const std::optional<double>& decibels) {
  csv.append(",").append(decibels ? DecibelsText(*decibels) : "");
}

// Always three fields, whatever is known. A ratio can exist without an interval: 1.25 alone gives
// ",1.25,,".
void AppendRatio(std::string& csv, const std::optional<RateRatio>& ratio) {
  csv.append(",").append(ratio ? ShortestDecimal(ratio->ratio) : "");
  const bool bounded = ratio && ratio->interval;
  csv.append(",").append(bounded ? ShortestDecimal(ratio->interval->low) : "");
  csv.append(",").append(bounded ? ShortestDecimal(ratio->interval->high) : "");
}

// The chain's columns, step by step, in every step's name.
void AppendChainHeader(std::string& csv, bool losses) {
  for (std::size_t s = 0; s < ModelChain.size(); ++s) {
    const std::string step(ModelChain[s].name);
    for (const char* column :
         {"errors", "decided", "rate", "design_effect", "cluster_low", "cluster_high"}) {
      csv += "," + step + "_" + column;
    }
    // The first step has none before it to be compared with, so it has a reference column where
    // the others have a ratio and its two bounds. With the six common columns that makes 7 for the
    // first step and 9 for the others, or 8 and 11 with losses. AppendChain must write exactly as
    // many fields.
    if (s == 0) {
      csv += "," + step + "_reference";
    } else {
      csv += "," + step + "_ratio," + step + "_ratio_low," + step + "_ratio_high";
    }
    if (losses) {
      csv += "," + step + "_esn0_db_at_rate";
      if (s > 0) {
        csv += "," + step + "_loss_db";
      }
    }
  }
}

// `losses` says whether the decibel columns exist and must be the value given to
// AppendChainHeader; `curve` says whether this point has figures for them. A null curve leaves
// those fields empty but still writes their commas.
void AppendChain(std::string& csv, const PointResult& point, const ChainLoss* curve, bool losses) {
  const std::array<StepFigures, ChainSteps> figures = ChainFiguresOf(point.tally);
  for (std::size_t s = 0; s < figures.size(); ++s) {
    const StepFigures& step = figures[s];
    csv.append(",").append(std::to_string(step.clusters.errors));
    csv.append(",").append(std::to_string(step.clusters.decided));
    csv.append(",").append(OptionalShortest(step.rate));
    csv.append(",").append(OptionalShortest(step.designEffect));
    AppendInterval(csv, step.clusterInterval);
    if (s == 0) {
      csv.append(",").append(PointReferenceText(point));
    } else {
      AppendRatio(csv, step.ratio);
    }
    if (losses) {
      AppendRounded(csv, curve != nullptr ? curve->esN0AtRate[s] : std::nullopt);
      if (s > 0) {
        AppendRounded(csv, curve != nullptr ? curve->lossDb[s] : std::nullopt);
      }
    }
  }
}

// The pointer leads into the caller's vector, so it holds only while that vector lives and is not
// changed. Null means the point belongs to no curve.
const ChainLoss* CurveOf(const std::vector<ChainLoss>& losses, std::size_t point) {
  const std::optional<std::size_t> curve = CurveOfPoint(losses, point);
  return curve ? &losses[*curve] : nullptr;
}

}  // namespace

void WriteResultCsv(const StudyResult& result, const ResultColumns& columns, const TextSink& sink) {
  const Study& study = result.study;
  // Decided once for the whole file and handed to both the header and the rows, so that they agree
  // on the number of columns.
  const bool losses = study.explain && SweepsNoiseLevel(study);
  // Worked out before the first row because a curve draws on the whole result, not on the single
  // point being written.
  const std::vector<ChainLoss> curves = ChainLosses(result);
  PieceBuffer buffer(sink);
  // A reference to the buffer's own text and not a copy: what is appended here is what the buffer
  // passes on.
  std::string& csv = buffer.Text();
  AppendSettingsHeader(csv);
  csv += "esn0_db_full_window,";
  if (columns.reference) {
    csv += "reference,";
  }
  csv +=
      "state,runs,decided,errors,unplaced,rate,low,high,rate_with_unplaced,design_effect,"
      "cluster_low,cluster_high";
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    csv += ",rate_k" + std::to_string(HarmonicOf(h));
  }
  csv += ",ebn0_db_full_window,noise,detector";
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    const std::string k = std::to_string(HarmonicOf(h));
    csv += ",design_effect_k" + k + ",cluster_low_k" + k + ",cluster_high_k" + k;
  }
  if (study.explain) {
    AppendChainHeader(csv, losses);
  }
  csv += "\n";
  for (std::size_t p = 0; p < result.points.size(); ++p) {
    const PointResult& point = result.points[p];
    AppendSettings(csv, point.settings);
    csv.append(PointEsN0Text(point).value_or("")).append(",");
    // The same flag as in the header; testing it in only one of the two places would shift every
    // later column.
    if (columns.reference) {
      csv.append(PointReferenceText(point)).append(",");
    }
    const DecisionCounts& counts = point.tally.Counts();
    const DecisionTotals totals = TotalsOf(counts);
    // The same decisions grouped by run. The totals give the plain interval, these the design
    // effect and the cluster interval.
    const ClusterCounts clusters = ClusterCountsOf(point.tally);
    csv.append(StateName(point.tally.State())).append(",");
    csv.append(std::to_string(point.tally.Runs())).append(",");
    csv.append(std::to_string(totals.decided)).append(",");
    csv.append(std::to_string(totals.errors)).append(",");
    csv.append(std::to_string(totals.unplaced)).append(",");
    csv.append(OptionalShortest(totals.Rate()));
    AppendInterval(csv, totals.Interval());
    csv.append(",").append(OptionalShortest(totals.RateWithUnplaced()));
    csv.append(",").append(OptionalShortest(DesignEffect(clusters)));
    AppendInterval(csv, ClusterInterval(clusters));
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      const auto rate = CarrierTotals(counts, h).Rate();
      csv += ",";
      // The field stays empty both for a carrier that does not send at these settings and for one
      // without a rate. The comma before it is written either way, so each carrier keeps its
      // column.
      csv += Transmits(point.settings, h) && rate ? ShortestDecimal(*rate) : "";
    }
    csv.append(",").append(PointEbN0Text(point).value_or(""));
    AppendModel(csv, study.Model().CountedVariant());
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      if (!Transmits(point.settings, h)) {
        // Three empty fields, for the design effect and the two bounds of a carrier that does not
        // send.
        csv += ",,,";
        continue;
      }
      const ClusterCounts carrier = CarrierClusterCounts(point.tally, h);
      csv.append(",").append(OptionalShortest(DesignEffect(carrier)));
      AppendInterval(csv, ClusterInterval(carrier));
    }
    if (study.explain) {
      AppendChain(csv, point, CurveOf(curves, p), losses);
    }
    csv += "\n";
    // Called only after a line's end, once a point, so the text handed over at this call consists
    // of whole lines.
    buffer.Ready();
  }
}

std::string ResultCsv(const StudyResult& result, const ResultColumns& columns) {
  return Gathered([&](const TextSink& sink) { WriteResultCsv(result, columns, sink); });
}

namespace {

std::string Ratio3(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// The test on the text is for a negative zero: it compares as >= 0, yet its text may begin with a
// minus, and "+-" must not appear.
std::string SignedDecibels(double value) {
  const std::string text = DecibelsText(value);
  return (value >= 0 && text.front() != '-' ? "+" : "") + text + " dB";
}

// `settings` is the text to start the line with: the swept values on a point's first step and
// blanks of the same width on the others.
std::string StepLine(const std::string& settings, std::size_t s, const StepFigures& step) {
  std::string line = settings + Padded(std::string(ModelChain[s].name), 9);
  line += Padded(std::to_string(step.clusters.errors), 10);
  line += Padded(OrDash(step.rate, Scientific), 11);
  line += "  [" + Scientific(step.clusterInterval.low) + ", " +
          Scientific(step.clusterInterval.high) + "]";
  // The first step has no step before it, so its line ends with a dash. A ratio without an
  // interval is printed alone further down.
  if (!step.ratio) {
    return line + Padded("-", 8);
  }
  line += Padded(Ratio3(step.ratio->ratio), 8);
  if (step.ratio->interval) {
    line +=
        "  [" + Ratio3(step.ratio->interval->low) + ", " + Ratio3(step.ratio->interval->high) + "]";
  }
  return line;
}

}  // namespace

std::vector<std::string> ExplainLines(const StudyResult& result) {
  const Study& study = result.study;
  std::vector<std::string> lines;
  if (!study.explain) {
    return lines;
  }
  lines.push_back(
      "the chain from the textbook to the modem's own model, on the same runs (95 % intervals: "
      "clustered for the rates, paired for the ratios to the step before):");
  std::string header;
  for (const Sweep& sweep : study.sweeps) {
    header += Padded(std::string(sweep.rule->name), SettingWidth(sweep)) + " ";
  }
  lines.push_back(header + Padded("step", 9) + Padded("errors", 10) + Padded("rate", 11) +
                  "  cluster interval        " + Padded("ratio", 8) + "  paired interval");
  for (const PointResult& point : result.points) {
    std::string settings;
    std::string blank;
    for (const Sweep& sweep : study.sweeps) {
      settings +=
          Padded(std::to_string(point.settings.*(sweep.rule->field)), SettingWidth(sweep)) + " ";
      // As wide as the value and the blank after it: a setting with a name of 10 letters takes 11
      // blanks, so the steps' names stay below one another.
      blank += std::string(SettingWidth(sweep) + 1, ' ');
    }
    const std::array<StepFigures, ChainSteps> figures = ChainFiguresOf(point.tally);
    for (std::size_t s = 0; s < figures.size(); ++s) {
      lines.push_back(StepLine(s == 0 ? settings : blank, s, figures[s]));
    }
  }
  for (const ChainLoss& curve : ChainLosses(result)) {
    std::string line =
        "loss at " + Scientific(study.explainAt) + " (Es/N0 there less the textbook's)";
    std::string named;
    for (const Sweep& sweep : study.sweeps) {
      // A curve runs along NoiseLevel, so that setting has no single value to name it by. The
      // other swept settings tell the curves apart; without any, the colon follows the heading
      // directly.
      if (sweep.rule->name != "NoiseLevel") {
        named += (named.empty() ? "" : ", ") + std::string(sweep.rule->name) + " " +
                 std::to_string(curve.settings.*(sweep.rule->field));
      }
    }
    line += named.empty() ? ":" : ", " + named + ":";
    // Starts at 1 because the losses are measured against step 0, the textbook, which has none of
    // its own. A step whose loss could not be found shows "-".
    for (std::size_t s = 1; s < ModelChain.size(); ++s) {
      line += std::string(s == 1 ? " " : ", ") + std::string(ModelChain[s].name) + " " +
              (curve.lossDb[s] ? SignedDecibels(*curve.lossDb[s]) : "-");
    }
    lines.push_back(line);
  }
  return lines;
}

std::optional<std::string> EsN0TableNote(const StudyResult& result) {
  // Being a set, it names each start once and in rising order, however many points share it: "30,
  // 32".
  const std::set<int> starts = ShortWindowStarts(result);
  if (starts.empty()) {
    return std::nullopt;
  }
  std::string listed;
  for (const int start : starts) {
    listed.append(listed.empty() ? "" : ", ").append(std::to_string(start));
  }
  return "Es/N0 is that of a full window (WindowStart 1 to 29), not of WindowStart " + listed;
}

namespace {

// A step's row of the long form: the point's totals of that step, the
// harmonic and frame empty.
void AppendStepRow(std::string& csv, const PointResult& point, std::size_t s,
                   const StepFigures& step, const ChainLoss* curve, const ModelVariant& counted) {
  // A step's unplaced decisions are not counted but found as the rest: 1000 runs with all 12
  // carriers make 36000 decisions, so 35990 decided leave 10 unplaced. The subtraction is unsigned
  // and relies on decided never exceeding the product.
  const std::uint64_t decisions = point.tally.Runs() * DecisionsPerRun(point.settings);
  // The low and high columns take every decision as independent, as in the carrier rows; the
  // interval that allows for runs as clusters has its own columns further on.
  const ProportionInterval plain = WilsonInterval(step.clusters.errors, step.clusters.decided);
  AppendSettings(csv, point.settings);
  // The first comma ends the state, the other two leave harmonic and frame empty.
  csv.append(StateName(point.tally.State())).append(",,,");
  csv.append(std::to_string(step.clusters.decided)).append(",");
  csv.append(std::to_string(step.clusters.errors)).append(",");
  csv.append(std::to_string(decisions - step.clusters.decided)).append(",");
  csv.append(OptionalShortest(step.rate));
  AppendInterval(csv, plain);
  AppendModel(csv, counted);
  csv.append(",").append(ModelChain[s].name);
  csv.append(",").append(OptionalShortest(step.designEffect));
  AppendInterval(csv, step.clusterInterval);
  if (s == 0) {
    csv += ",,,";
  } else {
    AppendRatio(csv, step.ratio);
  }
  csv.append(",").append(s == 0 ? PointReferenceText(point) : "");
  AppendRounded(csv, curve != nullptr ? curve->esN0AtRate[s] : std::nullopt);
  AppendRounded(csv, curve != nullptr && s > 0 ? curve->lossDb[s] : std::nullopt);
  csv += "\n";
}

}  // namespace

void WriteResultCsvLong(const StudyResult& result, const TextSink& sink) {
  const Study& study = result.study;
  const ModelVariant counted = study.Model().CountedVariant();
  const std::vector<ChainLoss> curves = ChainLosses(result);
  PieceBuffer buffer(sink);
  std::string& csv = buffer.Text();
  AppendSettingsHeader(csv);
  csv += "state,harmonic,frame,decided,errors,unplaced,rate,low,high,noise,detector";
  if (study.explain) {
    // The two decibel columns are here whenever the study explains its rates, unlike in the wide
    // form, where NoiseLevel must be swept as well. Points without a curve leave them empty.
    csv +=
        ",step,design_effect,cluster_low,cluster_high,ratio,ratio_low,ratio_high,reference,"
        "esn0_db_at_rate,loss_db";
  }
  csv += "\n";
  for (std::size_t p = 0; p < result.points.size(); ++p) {
    const PointResult& point = result.points[p];
    const DecisionCounts& counts = point.tally.Counts();
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      if (!Transmits(point.settings, h)) {
        continue;
      }
      // Carriers count from 1 and the rows of the counts from 0, so carrier 12 is in row 11.
      const auto c = static_cast<std::size_t>(h - 1);
      for (std::size_t f = 0; f < DecidedFrameCount; ++f) {
        const DecisionTotals cell{counts.decided[c][f], counts.errors[c][f], counts.unplaced[c][f]};
        AppendSettings(csv, point.settings);
        csv.append(StateName(point.tally.State())).append(",");
        csv.append(std::to_string(HarmonicOf(h))).append(",");
        // The index starts at 0 and the frames at FirstDecidedFrame, so 0, 1 and 2 are written as
        // frames 2, 3 and 4.
        csv.append(std::to_string(FirstDecidedFrame + static_cast<int>(f))).append(",");
        csv.append(std::to_string(cell.decided)).append(",");
        csv.append(std::to_string(cell.errors)).append(",");
        csv.append(std::to_string(cell.unplaced)).append(",");
        csv.append(OptionalShortest(cell.Rate()));
        AppendInterval(csv, cell.Interval());
        AppendModel(csv, counted);
        if (study.explain) {
          // One empty field for each chain column, from step to loss_db, so that carrier rows are
          // as long as step rows.
          csv += ",,,,,,,,,,";
        }
        csv += "\n";
      }
    }
    if (study.explain) {
      const std::array<StepFigures, ChainSteps> figures = ChainFiguresOf(point.tally);
      // These rows cover the point's decisions again, once per step. Whoever adds up a count over
      // the file must leave out the rows that name a step.
      for (std::size_t s = 0; s < figures.size(); ++s) {
        AppendStepRow(csv, point, s, figures[s], CurveOf(curves, p), counted);
      }
    }
    buffer.Ready();
  }
}

std::string ResultCsvLong(const StudyResult& result) {
  return Gathered([&](const TextSink& sink) { WriteResultCsvLong(result, sink); });
}

}  // namespace veldran
