// varnholt classify IMAGE LIBRARY -o OUTPUT [--method ...] [--max-score V] ...
// Classifies every pixel of an image against a spectral library into an
// ENVI classification image, through the core's streaming classifier.

#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/commands.h"
#include "commands/tool_error.h"
#include "identify/class_map_header.h"
#include "header/header_text.h"
#include "identify/classify_image.h"
#include "input/identify_options.h"
#include "input/pending_spectra.h"
#include "output/class_map_plot.h"
#include "output/number_text.h"
#include "output/output_file.h"
#include "output/plot_render.h"
#include "output/progress_bar.h"
#include "platform/read_only_file.h"
#include "spectral/library_writer.h"

namespace varnholt::tool {
namespace {

// Option values as the parser leaves them, kept as plain text where RunClassify does its own
// reading. An empty string means the option was not given, so --names "" behaves as if --names
// were left out.
struct ClassifyCommandOptions {
  std::string image;
  std::string library;
  std::string output;
  IdentifyArguments compare;
  // Held as text so that RunClassify can quote it when it is no number, and can tell no limit
  // (empty) from a limit of 0.
  std::string max_score;
  std::string names;
  std::string names_file;
  std::string scores;
  std::string png;
  unsigned threads = 0;
  bool quiet = false;
  bool force = false;
};

// Cuts text at the separator and trims blanks at both ends of an item, and a '\r' at its end for
// files with CRLF lines. Empty items are kept, so a name stays at its position: "a,,b" gives "a",
// "" and "b", and an empty text gives one empty item.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // start may equal the size: "a," sets start to 2 after the first item, and the pass at 2 adds
  // the empty item behind the last separator. That pass sets end to the size and start to 3, which
  // ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\r')) item.pop_back();
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    items.push_back(item);
    start = end + 1;
  }
  return items;
}

// --names comes first, then the names file. An empty list means that no names were given, in which
// case the library's own serve.
std::vector<std::string> ClassNames(const ClassifyCommandOptions& options) {
  if (!options.names.empty()) return Split(options.names, ',');
  if (options.names_file.empty()) return {};
  std::string text;
  if (const Status status = ReadWholeFile(options.names_file, text, 64u << 20); !status) {
    throw Failure("cannot read " + options.names_file + ": " + StatusText(status));
  }
  // A final newline yields an empty last item, so the loop below drops empty items from the end:
  // "a\nb\n" gives two names. A blank line further up stays as an empty name, since dropping it
  // would shift the names after it to other classes.
  std::vector<std::string> names = Split(text, '\n');
  while (!names.empty() && names.back().empty()) names.pop_back();
  // Returning the empty list here would pass for no names file at all.
  if (names.empty()) throw Failure(options.names_file + " holds no names");
  return names;
}

// The radiance warning comes before the test of quiet on purpose of order: --quiet silences the
// resampling note below but not the warning.
void SayNotes(const ClassifyNotes& notes, bool quiet) {
  if (notes.radiance_against_reflectance) {
    Warn(
        "the image declares radiance and the library does not: radiance compared with "
        "reflectance gives meaningless classes");
  }
  if (quiet || !notes.resampled) return;
  std::cerr << "varnholt: the library was resampled to the image's " << notes.bands << " bands"
            << (notes.resampling.fwhm_from_spacing
                    ? " (the image gives no FWHM: each band's width is its band spacing)"
                    : " (by the image's FWHM)")
            << "\n";
}

// Fills the core's options, runs the classification, turns a bad result into a Failure, and then
// draws the PNG and prints the summary. The callbacks capture locals by reference, so they may run
// only while this function does.
void RunClassify(const ClassifyCommandOptions& options) {
  ClassifyOptions classify;
  classify.compare = CompareOptionsOf(options.compare);
  if (!options.max_score.empty()) {
    classify.max_score = ParseWholeReal(options.max_score);
    if (!classify.max_score) {
      throw Failure("--max-score: '" + options.max_score + "' is no number");
    }
  }
  classify.library_ignore_value = options.compare.ignore_value;
  classify.class_names = ClassNames(options);
  classify.scores_path = options.scores;
  // hardware_concurrency() may return 0 where the number of cores is unknown; at least one thread
  // is asked for.
  classify.threads =
      options.threads > 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  classify.force = options.force;
  // The PNG of a large map shows every step-th pixel of every step-th line.
  ClassMapPicture picture;
  std::int64_t step = 1;
  // Sets step and picture.samples, which the line callback below reads, so it has to run before
  // the first classified line arrives.
  classify.prepared = [&](const ClassifyNotes& notes) {
    SayNotes(notes, options.quiet);
    // Rounds up, so the longer side drawn is at most kMaxDrawnSide: a side 2.5 times that long
    // gives step 3, and one that fits gives step 1.
    step = (std::max(notes.samples, notes.lines) + kMaxDrawnSide - 1) / kMaxDrawnSide;
    // Rounds up too, since column 0 counts: 10 samples at step 3 give 4 columns, taken from
    // samples 0, 3, 6 and 9.
    picture.samples = (notes.samples + step - 1) / step;
  };
  if (!options.png.empty()) {
    classify.classified_line = [&](std::int64_t line, const std::uint16_t* classes) {
      if (line % step != 0) return;
      for (std::int64_t x = 0; x < picture.samples; ++x)
        picture.classes.push_back(classes[x * step]);
      ++picture.lines;
    };
  }
  ProgressBar bar("classifying", options.quiet);
  classify.progress = bar.Callback();
  const ClassifyResult result =
      ClassifyImage(options.image, options.library, options.output, classify);
  bar.Finish();
  if (!result.ok()) {
    // A bad request brings its own explanation in result.problem; the remaining reasons are worded
    // by StatusText.
    if (result.status.reason == Reason::kBadRequest) {
      throw Failure("cannot classify " + options.image + ": " + result.path + ": " +
                    result.problem);
    }
    if (result.status.reason == Reason::kAlreadyExists) {
      throw Failure(result.path + " exists; pass --force to replace it");
    }
    // The result names one path without saying its role. One that equals an input is reported as a
    // failed read, any other as a failed write.
    const bool input = result.path == options.image || result.path == options.library;
    throw Failure("cannot " + std::string(input ? "read " : "write ") + result.path + ": " +
                  StatusText(result.status));
  }
  if (!options.png.empty()) {
    picture.names = result.class_names;
    picture.lookup = ClassColours(result.class_names.size());
    picture.title = "Classes of " + options.image;
    const PlotImage image = RenderClassMap(picture);
    // The drawing's size may be fractional; rounding it up keeps the right and bottom edges inside
    // the PNG.
    WriteOutputFile(options.png,
                    RenderPng(image.svg, static_cast<int>(std::ceil(image.width)),
                              static_cast<int>(std::ceil(image.height))),
                    {options.image, options.library, options.output});
  }
  if (options.quiet) return;
  // Entry 0 of result.pixels counts the unclassified pixels. Counts of 5, 20 and 75 are reported
  // as 100 pixels in 3 classes, 95 classified, 5 unclassified.
  std::uint64_t total = 0;
  for (std::uint64_t n : result.pixels) total += n;
  std::cout << "wrote " << options.output << " and " << LibraryHeaderPath(options.output) << ": "
            << total << " pixels in " << result.pixels.size() << " classes, "
            << total - result.pixels[0] << " classified, " << result.pixels[0] << " unclassified\n";
  if (!options.png.empty()) std::cout << "wrote " << options.png << ": the class map\n";
  if (!options.scores.empty()) {
    std::cout << "wrote " << options.scores << " and " << LibraryHeaderPath(options.scores)
              << ": the best " << MethodText(classify.compare.method) << " of each pixel\n";
  }
}

}  // namespace

// The callback holds a copy of the shared pointer, so the fields the parser writes into outlive
// this function.
void AddClassifyCommand(CLI::App& app) {
  auto options = std::make_shared<ClassifyCommandOptions>();
  CLI::App* command = app.add_subcommand(
      "classify", "Classifies every pixel of an image by its best match in a spectral library.");
  command->add_option("IMAGE", options->image, "ENVI image to classify")->required();
  command->add_option("LIBRARY", options->library, "Spectral library of the classes")->required();
  command
      ->add_option("-o,--output", options->output,
                   "Data file of the classification image (its header beside it)")
      ->required();
  AddIdentifyOptions(*command, options->compare);
  command->add_option("--max-score", options->max_score,
                      "Largest score that still assigns a class (radians for the angle); "
                      "pixels beyond it stay Unclassified");
  CLI::Option* names = command->add_option(
      "--names", options->names, "Class names in place of the library's, comma-separated");
  // Refused together with --names, because ClassNames would otherwise take --names and pass the
  // file by without a word.
  command
      ->add_option("--names-file", options->names_file,
                   "Class names in place of the library's, one per line")
      ->excludes(names);
  command->add_option("--scores", options->scores,
                      "Also write the best score of each pixel here (float32 image)");
  command->add_option("--png", options->png,
                      "Also draw the class map as a PNG with a legend of class names and colours");
  command->add_option("--threads", options->threads,
                      "Threads that classify the pixels (default: every core)");
  command->add_flag("--quiet", options->quiet, "No notes and no summary");
  command->add_flag("--force", options->force, "Replace existing outputs");
  command->callback([options] { RunClassify(*options); });
}

}  // namespace varnholt::tool
