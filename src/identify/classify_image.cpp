/*
 * Classifies the pixels of an image against the spectra of a library and writes a class map,
 * optionally with an image of the scores, each with its header. ClassifyImage opens both inputs,
 * fits the references to the image's bands and sets up the output files through Outputs before it
 * reads a pixel. Batches of lines are then shared out among worker threads, while the calling
 * thread counts, encodes and writes each finished batch in line order. The headers follow, and
 * Outputs::Publish comes last, so a return before that call publishes nothing.
 */
#include "identify/classify_image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "identify/class_map_header.h"
#include "identify/image_spectra.h"
#include "identify/library_spectra.h"
#include "identify/pixel_classifier.h"
#include "platform/ascii_case.h"
#include "platform/atomic_file.h"
#include "platform/path.h"
#include "platform/publish_together.h"
#include "platform/replacement_journal.h"
#include "platform/resolve_path.h"
#include "spectral/library_writer.h"
#include "spectral/sample_encoding.h"

namespace varnholt {
namespace {

// Counts Unclassified too: class numbers 0 to 65535 just fit the 16-bit samples of the map.
constexpr std::size_t kMaxClasses = 65536;

bool BadName(const std::string& name) {
  // The NUL needs a search of its own, since the character list is a C string and ends at its
  // first NUL.
  return name.find_first_of(",{}\r\n") != std::string::npos || name.find('\0') != std::string::npos;
}

// Makes text fit for a brace value on one line: a "}" would close the value early and a line break
// would split it. Commas and "{" stay as they are.
std::string Flattened(std::string text) {
  for (char& c : text) {
    if (c == '}' || c == '\n' || c == '\r') c = '_';
  }
  return text;
}

// The files of one directory, put in place together under one journal.
struct OutputGroup {
  std::string directory;
  // The name of the first file added in this directory; the journal is resolved and begun under
  // it.
  std::string key;
  ReplacementJournal journal;
  std::vector<std::unique_ptr<AtomicFile>> files;
  // The paths as the caller gave them, not resolved, for naming a failure. They share their index
  // with files, so the two must grow together.
  std::vector<std::string> paths;
};

// Collects the output files by directory. Call Protect for the inputs first, since Add compares
// only with what is protected by then; write through the pointers Add hands out; then call Publish
// once. The files belong to this object, so those pointers must not outlive it.
class Outputs {
 public:
  // Files no output may replace, whatever path leads to them.
  void Protect(const std::string& path) {
    ResolvedPath resolved;
    if (!path.empty() && ResolvePathForWriting(path, resolved)) protected_.push_back(resolved.path);
  }

  // Adds a file; the status tells why it cannot be made (kBadRequest: it is
  // a protected file).
  Status Add(const std::string& path, bool force, AtomicFile*& file) {
    ResolvedPath resolved;
    if (Status status = ResolvePathForWriting(path, resolved); !status) return status;
    // Checked before a journal is begun or a file created, so a refused path leaves nothing of its
    // own behind.
    for (const std::string& input : protected_) {
      if (input == resolved.path) return Status::Fail(Reason::kBadRequest);
    }
    const std::string directory(SplitPath(resolved.path).directory);
    OutputGroup* group = nullptr;
    for (const std::unique_ptr<OutputGroup>& g : groups_) {
      if (g->directory == directory) group = g.get();
    }
    if (group == nullptr) {
      groups_.push_back(std::make_unique<OutputGroup>());
      group = groups_.back().get();
      group->directory = directory;
      group->key = std::string(SplitPath(resolved.path).name);
      Resolution resolution = Resolution::kNone;
      // Begin takes the resolution that ResolveJournal hands back, so the two run in this order,
      // and both before TemporaryPath is asked for a name.
      if (Status status = ResolveJournal(directory, group->key, resolution); !status) return status;
      if (Status status = group->journal.Begin(directory, group->key, resolution); !status)
        return status;
    }
    Status status;
    // The temporary path is numbered by the files already in the group, 0 for the first and 1 for
    // the second, so the file is pushed only after this call. Without force, the file is created
    // with kRefuse for an existing one.
    std::unique_ptr<AtomicFile> made =
        AtomicFile::Create(resolved.path, force ? ExistingFile::kReplace : ExistingFile::kRefuse,
                           status, group->journal.TemporaryPath(group->files.size()));
    if (!made) return status;
    file = made.get();
    group->files.push_back(std::move(made));
    group->paths.push_back(path);
    return Status::Ok();
  }

  // Prepares every file, then publishes each group; `failed` names the file.
  Status Publish(std::string& failed) {
    // A pass of its own over all groups: if one file cannot be prepared, no file of any directory
    // has been published yet.
    for (const std::unique_ptr<OutputGroup>& group : groups_) {
      for (std::size_t i = 0; i < group->files.size(); ++i) {
        if (!group->files[i]->Prepare()) {
          failed = group->paths[i];
          return group->files[i]->status();
        }
      }
    }
    for (const std::unique_ptr<OutputGroup>& group : groups_) {
      std::vector<AtomicFile*> files;
      for (const std::unique_ptr<AtomicFile>& file : group->files) files.push_back(file.get());
      const TogetherResult published = PublishTogether(group->journal, files, {}, true);
      if (!published.status) {
        // PublishTogether reports the failure as an index into the files passed, which is also the
        // index into paths.
        failed = group->paths[published.failed];
        return published.status;
      }
    }
    return Status::Ok();
  }

 private:
  std::vector<std::unique_ptr<OutputGroup>> groups_;
  std::vector<std::string> protected_;
};

}  // namespace

ClassifyResult ClassifyImage(const std::string& image, const std::string& library,
                             const std::string& output, const ClassifyOptions& options) {
  ClassifyResult result;
  // Both helpers fill the captured result and return a copy of it, so a caller may return that
  // copy or, as add does below, drop it and return result later. refuse explains a request that
  // cannot be met in words; fail passes on a status and leaves result.problem alone.
  auto refuse = [&](const std::string& path, const std::string& problem) {
    result.status = Status::Fail(Reason::kBadRequest);
    result.path = path;
    result.problem = problem;
    return result;
  };
  auto fail = [&](const Status& status, const std::string& path) {
    result.status = status;
    result.path = path;
    return result;
  };

  ImageSpectra source;
  std::string problem;
  // Open can end in two ways that stop the run: a failed status, or an ok status with a sentence
  // in problem. Both have to be tested; ReadLibrarySpectra below works alike.
  if (const Status status = source.Open(image, problem); !status) return fail(status, image);
  if (!problem.empty()) return refuse(image, problem);
  const CubeLayout& layout = source.image().layout();
  const QueryBands& query = source.bands();

  LibrarySpectra spectra;
  if (const Status status =
          ReadLibrarySpectra(library, options.library_ignore_value, spectra, problem);
      !status) {
    return fail(status, library);
  }
  if (!problem.empty()) return refuse(library, problem);
  // One class more than the spectra, for Unclassified: 65535 spectra pass and 65536 are refused.
  if (spectra.count + 1 > kMaxClasses) {
    return refuse(library, "it holds " + std::to_string(spectra.count) +
                               " spectra; a class map holds at most 65535");
  }
  std::vector<std::string> names = spectra.names;
  if (!options.class_names.empty()) {
    if (options.class_names.size() != spectra.count) {
      return refuse(library, std::to_string(options.class_names.size()) +
                                 " class names given for " + std::to_string(spectra.count) +
                                 " spectra");
    }
    names = options.class_names;
  }
  // The names go into a comma-separated brace list, where "sand, wet" would read back as two names
  // and shift every class after it.
  for (const std::string& name : names) {
    if (BadName(name)) {
      return refuse(library,
                    "the class name '" + Flattened(name) + "' holds a comma, brace or line break");
    }
  }
  References references;
  if (!References::Prepare(spectra, query, options.compare, references, problem)) {
    return refuse(library, problem);
  }
  result.notes.samples = layout.samples;
  result.notes.lines = layout.lines;
  result.notes.bands = query.bands.centres.size();
  result.notes.resampled = references.resampled();
  result.notes.resampling = references.notes();
  result.notes.radiance_against_reflectance =
      source.DeclaresRadiance() && !MentionsRadiance(spectra.data_units, spectra.description);

  // The outputs, refused before any pixel is read when they cannot be made.
  const std::string header_path = LibraryHeaderPath(output);
  if (SameIgnoringAsciiCase(output, header_path)) {
    return refuse(output, "the output would be its own header; give it another extension");
  }
  const bool scores = !options.scores_path.empty();
  const std::string scores_header = scores ? LibraryHeaderPath(options.scores_path) : "";
  // The last test catches two different outputs with one header: map.cls and map.dat would both
  // write map.hdr.
  if (scores && (SameIgnoringAsciiCase(options.scores_path, scores_header) ||
                 options.scores_path == output || scores_header == header_path)) {
    return refuse(options.scores_path, "the scores need a name of their own beside the output");
  }
  // An output named like an input (scene.cls beside scene.img writes
  // scene.hdr) would destroy it, --force or not.
  Outputs outputs;
  for (const std::string& input :
       {source.image().data_path(), source.image().header_path(), library, spectra.header_path}) {
    outputs.Protect(input);
  }
  const auto add = [&](const std::string& path, AtomicFile*& file) {
    const Status status = outputs.Add(path, options.force, file);
    if (status.reason == Reason::kBadRequest) {
      refuse(path, "it would replace an input of the classification");
    } else if (!status) {
      fail(status, path);
    }
    return status.ok();
  };
  AtomicFile* class_file = nullptr;
  AtomicFile* class_text = nullptr;
  AtomicFile* score_file = nullptr;
  AtomicFile* score_text = nullptr;
  // The first failure stops the chain, and add has already put the reason into result.
  if (!add(output, class_file) || !add(header_path, class_text)) return result;
  if (scores && (!add(options.scores_path, score_file) || !add(scores_header, score_text))) {
    return result;
  }

  // At least one thread, even for a request of 0, and no more than there are lines: 8 threads
  // asked for on a 3-line image become 3.
  const unsigned threads = static_cast<unsigned>(std::max<std::int64_t>(
      1, std::min<std::int64_t>(std::max(options.threads, 1u), layout.lines)));
  if (options.prepared) options.prepared(result.notes);

  const PixelClassifier classifier(references);
  const auto samples = static_cast<std::size_t>(layout.samples);
  const std::size_t classes = spectra.count + 1;
  const std::int32_t class_type = ClassMapDataType(classes);
  const std::size_t class_width = class_type == 1 ? 1 : 2;
  // Two lines for each thread, so the buffers grow with the thread count and not with the height
  // of the image. With 4 threads, 20 lines run as 0 to 7, 8 to 15 and 16 to 19.
  const std::size_t batch = static_cast<std::size_t>(threads) * 2;
  std::vector<std::uint16_t> batch_classes(batch * samples);
  std::vector<double> batch_scores(batch * samples);
  // Used for the classes and then for the scores of a batch, so it has room for the wider of the
  // two, a 4-byte score.
  std::vector<unsigned char> encoded(batch * samples * std::max<std::size_t>(class_width, 4));
  result.pixels.assign(classes, 0);

  for (std::int64_t first = 0; first < layout.lines; first += static_cast<std::int64_t>(batch)) {
    const std::int64_t end = std::min(layout.lines, first + static_cast<std::int64_t>(batch));
    std::atomic<std::int64_t> next{first};
    std::mutex failure;
    Status read_status;
    std::int64_t refused_line = -1;
    std::size_t refused_sample = 0;
    // Run by every worker at once. Each next++ hands out a different line, and a line fills only
    // its own row of the batch arrays, so those need no lock; the mutex guards the failure
    // variables. Pixels, matches and workspace are local to each worker.
    auto work = [&]() {
      std::vector<double> pixels;
      std::vector<BestMatch> best(samples);
      PixelClassifier::Workspace workspace;
      for (std::int64_t line = next++; line < end; line = next++) {
        if (const Status status = source.ReadLine(line, pixels); !status) {
          const std::lock_guard<std::mutex> lock(failure);
          read_status = status;
          return;
        }
        if (const std::optional<std::size_t> refused =
                classifier.Classify(pixels.data(), samples, best.data(), workspace)) {
          const std::lock_guard<std::mutex> lock(failure);
          // Lines are handed out in rising order, so any lower line is already with some worker.
          // Keeping the lowest makes the reported pixel independent of thread timing, as long as
          // no read fails.
          if (refused_line < 0 || line < refused_line) {
            refused_line = line;
            refused_sample = *refused;
          }
          return;
        }
        const std::size_t row = static_cast<std::size_t>(line - first) * samples;
        for (std::size_t x = 0; x < samples; ++x) {
          const BestMatch& match = best[x];
          const bool scored = match.index >= 0 && !std::isnan(match.score);
          // A score beyond the limit, or an infinite one, makes the pixel Unclassified but is
          // still kept in the scores. With max_score 0.1, index 4 at 0.08 gives class 5; at 0.15
          // it gives class 0 and a stored score of 0.15.
          const bool within = scored && std::isfinite(match.score) &&
                              (!options.max_score || match.score <= *options.max_score);
          batch_classes[row + x] = within ? static_cast<std::uint16_t>(match.index + 1) : 0;
          batch_scores[row + x] = scored ? match.score : kNoScore;
        }
      }
    };
    if (threads == 1) {
      work();
    } else {
      std::vector<std::thread> workers;
      for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
      // The shared results are read without a lock below, which is sound only once every worker
      // has been joined.
      for (std::thread& worker : workers) worker.join();
    }
    if (!read_status) return fail(read_status, image);
    if (refused_line >= 0) {
      return refuse(image, "pixel (" + std::to_string(refused_sample) + ", " +
                               std::to_string(refused_line) +
                               ") has negative values, which the divergence does not take "
                               "(use the angle)");
    }
    // The last batch may be shorter than the buffers, which then still hold older lines at their
    // end.
    const std::size_t count = static_cast<std::size_t>(end - first) * samples;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint16_t value = batch_classes[i];
      ++result.pixels[value];
      // Low byte first, to match the byte order 0 that the header declares: class 300 is written
      // as 0x2C, 0x01.
      encoded[i * class_width] = static_cast<unsigned char>(value & 0xff);
      if (class_width == 2) encoded[i * 2 + 1] = static_cast<unsigned char>(value >> 8);
    }
    class_file->Write({reinterpret_cast<const char*>(encoded.data()), count * class_width});
    if (options.classified_line) {
      // Called from this thread in line order, whichever worker classified the line. The pointer
      // leads into a buffer that the next batch overwrites.
      for (std::int64_t line = first; line < end; ++line) {
        options.classified_line(
            line, batch_classes.data() + static_cast<std::size_t>(line - first) * samples);
      }
    }
    if (scores) {
      // Overwrites the class bytes in encoded, so it has to come after they are handed to
      // class_file. Four bytes a score fit the data type in ComposeScoresHeader.
      EncodeSamples(batch_scores.data(), count, 4, 0, encoded.data());
      score_file->Write({reinterpret_cast<const char*>(encoded.data()), count * 4});
    }
    if (options.progress) {
      options.progress(static_cast<std::uint64_t>(end), static_cast<std::uint64_t>(layout.lines));
    }
  }

  ClassMapLayout map;
  const char* method = options.compare.method == Method::kAngle ? "spectral angle"
                                                                : "spectral information divergence";
  map.description =
      Flattened("Classification of " + image + " against " + library + " by " + method);
  map.samples = static_cast<std::int32_t>(layout.samples);
  map.lines = static_cast<std::int32_t>(layout.lines);
  // Comes first so that a name's position is its class number, the same index that result.pixels
  // uses.
  map.class_names.push_back("Unclassified");
  map.class_names.insert(map.class_names.end(), names.begin(), names.end());
  map.carried_entries = source.GeoreferenceLines();
  result.class_names = map.class_names;
  class_text->Write(ComposeClassMapHeader(map));
  if (scores) {
    // Only the description changes; size and carried entries stay those of the class map, so both
    // images share one georeference.
    map.description =
        Flattened("Best " + std::string(method) + " of " + image + " against " + library);
    score_text->Write(ComposeScoresHeader(map,
                                          options.compare.method == Method::kAngle
                                              ? "Spectral angle (radians)"
                                              : "Spectral information divergence",
                                          kNoScore));
  }
  std::string failed;
  if (const Status status = outputs.Publish(failed); !status) return fail(status, failed);
  return result;
}

}  // namespace varnholt
