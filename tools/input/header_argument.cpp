/*
 * Turns a path from the command line into an opened ENVI header, or into a Failure that names the
 * file at fault. OpenHeader has the core locate and read the header, then copies what commands
 * need into a HeaderFile. Its failures and those of RefuseLocated end in Refuse, which keeps the
 * wording the same for both.
 */
#include "input/header_argument.h"

#include <iostream>

#include "commands/tool_error.h"
#include "platform/path.h"

namespace varnholt::tool {
namespace {

// The core's reason, as a sentence about the file it concerns.
[[noreturn]] void Refuse(const std::string& path, const OpenedHeader& opened,
                         const Status& status) {
  const LocatedHeader& located = opened.located;
  // The locator leaves its path empty when it settled on no file, so the message falls back to the
  // path given.
  const std::string& file = located.path.empty() ? path : located.path;
  switch (status.reason) {
    case Reason::kNoDataFile:
      // If locating succeeded, the file went missing between finding and reading it, so the
      // located file is named.
      throw Failure("no such file: " + (located.status ? file : path));
    case Reason::kIsDirectory:
      throw Failure(file + " is a directory");
    case Reason::kNotRegularFile:
      throw Failure(file + " is not a regular file");
    case Reason::kNoHeader: {
      // For "dir/lib.sli" the message lists "lib.hdr" and "lib.sli.hdr".
      const std::string name(SplitPath(path).name);
      throw Failure("no ENVI header found beside " + path + " (looked for " +
                    ReplaceExtension(name, "hdr") + " and " + name + ".hdr)");
    }
    case Reason::kTooLarge:
      throw Failure(file + " is too large to be an ENVI header");
    case Reason::kNotText:
      throw Failure(file + " is not an ENVI header: it holds NUL bytes");
    case Reason::kNotEnvi:
      throw Failure(file + " is not an ENVI header: its first line is not 'ENVI'");
    default:
      throw Failure("cannot read " + file + ": " + StatusText(status));
  }
}

}  // namespace

void RefuseLocated(const std::string& path, const LocatedHeader& located) {
  // Refuse reads only the located part, so the rest can stay at its defaults.
  OpenedHeader opened;
  opened.located = located;
  Refuse(path, opened, located.status);
}

void NoteUnusedHeader(const LocatedHeader& located) {
  if (located.whole_name_path.empty() || located.took_whole_name) return;
  std::cerr << "varnholt: note: both " << located.path << " and " << located.whole_name_path
            << " exist; " << located.path << " is the header used\n";
}

HeaderFile OpenHeader(const std::string& path, HeaderUse use) {
  OpenedHeader opened;
  const Status status = OpenHeaderDocument(path, opened);
  if (!status) Refuse(path, opened, status);
  const LocatedHeader& located = opened.located;
  if (use == HeaderUse::kSpectra && opened.header_given) {
    throw Failure(path + " is a header; pass the data file whose header it is");
  }
  if (!opened.header_given) NoteUnusedHeader(located);
  HeaderFile header;
  header.given_path = path;
  header.shown_path = path;
  header.header_path = located.path;
  header.label = opened.header_given ? "header" : "data file";
  header.info = opened.document.info;
  header.encoding = opened.document.encoding;
  // The move comes last because info and encoding are copied out of the same document above.
  header.document = std::move(opened.document);
  return header;
}

}  // namespace varnholt::tool
