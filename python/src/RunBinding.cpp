#include <pybind11/numpy.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "Arguments.h"
#include "Bindings.h"
#include "ManyRuns.h"
#include "RunValues.h"
#include "common/RunConstants.h"
#include "json/SnapshotJson.h"
#include "lanes/LaneRuns.h"
#include "picture/DrawnRun.h"
#include "png/PngEncoder.h"
#include "pool/StudyPool.h"
#include "run/RecordedRun.h"
#include "run/RunTables.h"
#include "study/StudyArguments.h"

namespace veldran::python {

namespace {

// One run as veldran-snapshot makes it: its picture, its record and its
// values as arrays.
struct PictureRun {
  std::shared_ptr<const DrawnRun> drawn;
  RunArrays values{std::nullopt};
  py::array_t<std::uint8_t> picture;
  py::array_t<std::uint8_t> palette;
};

// The picture's pixels where the run drew them, read only, kept alive by the
// array itself: to_png() encodes the very same pixels. Not copied, since a
// second buffer of this size each run makes the C library hand its memory
// back to the system and fetch it afresh from the next run on, which costs
// more than the drawing.
py::array_t<std::uint8_t> PictureOf(const std::shared_ptr<const DrawnRun>& drawn) {
  const auto* owner = new std::shared_ptr<const DrawnRun>(drawn);
  const py::capsule keeper(
      owner, [](void* held) { delete static_cast<std::shared_ptr<const DrawnRun>*>(held); });
  py::array_t<std::uint8_t> picture({Framebuffer::Height, Framebuffer::Width},
                                    drawn->screen.Pixels().data(), keeper);
  py::detail::array_proxy(picture.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return picture;
}

py::array_t<std::uint8_t> PaletteOf(const Framebuffer& screen) {
  py::array_t<std::uint8_t> palette = HeldArray<std::uint8_t>({16, 3});
  std::uint8_t* out = palette.mutable_data();
  for (const Rgb& colour : screen.ShownPalette()) {
    *out++ = colour.r;
    *out++ = colour.g;
    *out++ = colour.b;
  }
  Freeze(palette);
  return palette;
}

py::array_t<std::uint8_t> RgbOf(const Framebuffer& screen) {
  py::array_t<std::uint8_t> rgb({Framebuffer::Height, Framebuffer::Width, 3});
  const auto palette = screen.ShownPalette();
  std::uint8_t* out = rgb.mutable_data();
  for (const std::uint8_t index : screen.Pixels()) {
    const Rgb& colour = palette[index];
    *out++ = colour.r;
    *out++ = colour.g;
    *out++ = colour.b;
  }
  return rgb;
}

// The model's variant by its names, None the modem's own: each checked by
// the model's reader, a refusal a ValueError naming the keyword.
ModelVariant VariantOf(py::handle noise, py::handle detector) {
  ModelVariant variant;
  const auto take = [](py::handle value, const char* name, auto parse, auto& model) {
    if (value.is_none()) {
      return;
    }
    if (!py::isinstance<py::str>(value)) {
      throw py::type_error(std::string(name) + " must be a str, not " +
                           std::string(Py_TYPE(value.ptr())->tp_name));
    }
    auto parsed = parse(value.cast<std::string>());
    if (auto* refusal = std::get_if<std::string>(&parsed)) {
      throw py::value_error(std::string(name) + ": " + *refusal);
    }
    model = std::get<std::remove_reference_t<decltype(model)>>(parsed);
  };
  take(noise, "noise", ParseNoiseModel, variant.noise);
  take(detector, "detector", ParseDetectorModel, variant.detector);
  return variant;
}

PictureRun RunOne(py::handle settingsArgument, py::handle seedArgument, py::handle noise,
                  py::handle detector) {
  const Settings settings = SettingsArgument(settingsArgument);
  const std::uint64_t seed = UnsignedArgument(seedArgument, "seed");
  const ModelVariant variant = VariantOf(noise, detector);
  PictureRun run;
  const RunSlots slots = run.values.Slots();
  std::shared_ptr<DrawnRun> drawn;
  {
    const py::gil_scoped_release unlocked;
    SlotWriter values(slots, 0);
    drawn = std::make_shared<DrawnRun>(DrawSeededRun(settings, variant, seed, values));
  }
  run.values.Freeze();
  run.palette = PaletteOf(drawn->screen);
  run.drawn = std::move(drawn);
  run.picture = PictureOf(run.drawn);
  return run;
}

// The calling thread looks for Ctrl-C between its batches of runs.
bool NoSignal() {
  const py::gil_scoped_acquire locked;
  return PyErr_CheckSignals() == 0;
}

constexpr std::chrono::milliseconds SignalInterval(100);

// The recorded runs of a list of seeds on the core's pool, the calling
// thread among its threads, each writing the values kept into its own
// slots, so the values do not depend on the threads. False when a signal
// handler raised (the error is set): the runs are then incomplete.
bool RecordRuns(const RunTables& tables, const std::vector<std::uint64_t>& seeds,
                const RunSlots& slots, unsigned threads) {
  const auto record = [&](std::size_t i) {
    SlotWriter values(slots, i);
    SimulateSeededRun(tables, seeds[i], values);
  };
  return ForEachItem(seeds.size(), threads, 64, record, SignalInterval, NoSignal);
}

// The runs a thread counts at a time when only the error marks and the
// decisions are kept.
constexpr std::size_t MarkedRuns = 256;

// The same when only the error marks and the decisions are kept: the runs
// counted in the widest lanes, as a study counts them, MarkedRuns at a time.
// A counted run decides only the carriers that send, the recorded run every
// carrier: here every carrier is decided (the carriers summed are still
// those that send), so each mark is the recorded run's.
bool MarkRuns(const RunTables& tables, const std::vector<std::uint64_t>& seeds,
              const RunSlots& slots, unsigned threads) {
  RunTables everyCarrier = tables;
  everyCarrier.transmitting = (std::uint64_t{1} << CarrierCount) - 1;
  const LaneWidth width = WidestLanes();
  const auto mark = [&](std::size_t chunk) {
    const std::size_t first = chunk * MarkedRuns;
    const std::size_t count = std::min(MarkedRuns, seeds.size() - first);
    std::array<RunDecisions, MarkedRuns> decisions;
    DecideRuns(everyCarrier, width, std::span(seeds).subspan(first, count),
               std::span(decisions).first(count));
    for (std::size_t i = 0; i < count; ++i) {
      slots.Mark(first + i, decisions[i], tables.transmitting);
    }
  };
  const std::size_t chunks = (seeds.size() + MarkedRuns - 1) / MarkedRuns;
  return ForEachItem(chunks, threads, 1, mark, SignalInterval, NoSignal);
}

// Whether the runs need nothing but their decisions.
bool MarksOnly(const ValueSet& kept) {
  ValueSet others = kept;
  others.reset(ErrorsValue);
  others.reset(DecidedValue);
  return others.none();
}

// The threads asked for, checked as a study's are, or the cores this
// process may use.
unsigned ThreadsOf(py::handle threads, unsigned cores) {
  if (threads.is_none()) {
    return cores;
  }
  auto parsed = ParseThreads("threads", CountText(threads, "threads"));
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    throw py::value_error(*refusal);
  }
  return std::get<unsigned>(parsed);
}

ManyRuns RunMany(py::handle settingsArgument, py::handle seedArguments, py::handle threadArgument,
                 py::handle valuesArgument, py::handle outArgument, unsigned cores,
                 py::handle noise, py::handle detector) {
  const Settings settings = SettingsArgument(settingsArgument);
  const ModelVariant variant = VariantOf(noise, detector);
  const unsigned threads = ThreadsOf(threadArgument, cores);
  const ValuesAsked asked = AskedValues(valuesArgument, outArgument);
  ValueSet made = asked.kept;
  for (std::size_t i = 0; i < ValueCount; ++i) {
    made[i] = made[i] && !asked.given[i];
  }
  // A run keeps the values the module makes for it, its seed in the list
  // and its seed in the array.
  const std::vector<std::uint64_t> seeds =
      SeedList(seedArguments, RunArrays::BytesPerRun(made) + 2 * sizeof(std::uint64_t));
  CheckCallerShapes(asked.given, seeds.size());
  ManyRuns runs{settings, variant,
                HeldArray<std::uint64_t>({static_cast<py::ssize_t>(seeds.size())}),
                RunArrays(seeds.size(), asked.kept, asked.given)};
  std::copy(seeds.begin(), seeds.end(), runs.seeds.mutable_data());
  Freeze(runs.seeds);
  const RunTables tables(settings, variant);
  const RunSlots slots = runs.values.Slots();
  bool complete = false;
  {
    const py::gil_scoped_release unlocked;
    complete = MarksOnly(asked.kept) ? MarkRuns(tables, seeds, slots, threads)
                                     : RecordRuns(tables, seeds, slots, threads);
  }
  if (!complete) {
    throw py::error_already_set();
  }
  runs.values.Freeze();
  return runs;
}

std::string RunRepr(const PictureRun& r) {
  return "<veldran.Run seed=" + std::to_string(r.drawn->seed) + " " +
         PointRepr(r.drawn->settings, r.drawn->variant) + ": " + MarksText(r.values) + ">";
}

py::bytes PngOf(const PictureRun& r) {
  const auto png = EncodePng(r.drawn->screen, PictureTexts(*r.drawn));
  return {reinterpret_cast<const char*>(png.data()), png.size()};
}

}  // namespace

void AddRuns(py::module_& m) {
  const std::string doc =
      Signed("Run()",
             "One run, drawn: its values as NumPy arrays, its picture and the files "
             "veldran-snapshot writes for it. Made by veldran.run(); a notebook shows its "
             "picture. Every array is read only.");
  py::class_<PictureRun> run(m, "Run", doc.c_str());
  MadeBy(run, "veldran.run()");
  run.def_property_readonly(
         "settings", [](const PictureRun& r) { return r.drawn->settings; }, "The run's settings.")
      .def_property_readonly(
          "seed", [](const PictureRun& r) { return r.drawn->seed; }, "The run's seed, an int.")

      .def_readonly(
          "picture", &PictureRun::picture,
          "The picture as 480 x 640 palette indices (uint8), row by row from the top; read only, "
          "as these are the pixels to_png() encodes (copy it to draw on it).")
      .def_readonly("palette", &PictureRun::palette,
                    "The 16 colours the picture shows (16 x 3, uint8); entry 0 is the background "
                    "colour.")
      .def(
          "rgb", [](const PictureRun& r) { return RgbOf(r.drawn->screen); },
          Signed("rgb(self, /)", "The picture in colour: 480 x 640 x 3, uint8, a new array.")
              .c_str())
      .def(
          "to_json",
          [](const PictureRun& r) {
            return SnapshotJson(r.drawn->seed, r.drawn->settings, r.drawn->recorder.Frames(),
                                r.drawn->variant);
          },
          Signed("to_json(self, /)",
                 "Every value of the run as the JSON text veldran-snapshot --json writes; "
                 "encoded, the very bytes of its file.")
              .c_str())
      .def("to_png", &PngOf,
           Signed("to_png(self, /)", "The picture as the PNG bytes veldran-snapshot --png writes.")
               .c_str())
      .def("_repr_png_", &PngOf,
           Signed("_repr_png_(self, /)", "The picture, for a notebook: to_png().").c_str())
      .def("__repr__", &RunRepr,
           Signed("__repr__(self, /)", "The seed, the settings and the error marks.").c_str());
  AddModelProperties(run, [](const PictureRun& r) { return r.drawn->variant; });
  AddValueArrays(run, &PictureRun::values);

  m.def(
      "_run",
      [](py::handle settings, py::handle seed, py::handle noise, py::handle detector) {
        return Named("run", [&] { return RunOne(settings, seed, noise, detector); });
      },
      py::arg("settings"), py::arg("seed"), py::arg("noise") = py::none(),
      py::arg("detector") = py::none());
  m.def(
      "_runs",
      [](py::handle settings, py::handle seeds, py::handle threads, py::handle values,
         py::handle out, unsigned cores, py::handle noise, py::handle detector) {
        return Named("runs", [&] {
          return RunMany(settings, seeds, threads, values, out, cores, noise, detector);
        });
      },
      py::arg("settings"), py::arg("seeds"), py::arg("threads"), py::arg("values"), py::arg("out"),
      py::arg("cores"), py::arg("noise") = py::none(), py::arg("detector") = py::none());
  py::tuple harmonics(CarrierCount);
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    harmonics[static_cast<std::size_t>(h - 1)] = HarmonicOf(h);
  }
  m.attr("HARMONICS") = harmonics;
}

}  // namespace veldran::python
