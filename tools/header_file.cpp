/*
 * Locates the header for a path, makes sure it is an ENVI header and loads it in two ways: a scan
 * of its entries and the library's read into the record. OpenHeader runs these steps in order, and
 * a step that fails ends the call with an exception, so a caller never gets a half-filled result.
 */
#include "header_file.h"

#include <iostream>

#include "commands/tool_error.h"
#include "header/locator.h"
#include "header/reader.h"
#include "platform/path.h"

namespace varnholt::tool {

void RefuseLocated(const std::string& path, const LocatedHeader& located) {
  const Status& status = located.status;
  // A refusal may come without a header path, and the message then names the path given.
  const std::string& file = located.path.empty() ? path : located.path;
  switch (status.reason) {
    case Reason::kNoDataFile:
      throw Failure("no such file: " + path);
    case Reason::kIsDirectory:
      throw Failure(file + " is a directory");
    case Reason::kNotRegularFile:
      throw Failure(file + " is not a regular file");
    case Reason::kNoHeader: {
      const std::string name(SplitPath(path).name);
      throw Failure("no ENVI header found beside " + path + " (looked for " +
                    ReplaceExtension(name, "hdr") + " and " + name + ".hdr)");
    }
    default:
      throw Failure("cannot read " + file + ": " + StatusText(status));
  }
}

void NoteUnusedHeader(const LocatedHeader& located) {
  // Silent when there is no second header, or when the whole-name one is itself in use.
  if (located.whole_name_path.empty() || located.took_whole_name) return;
  std::cerr << "varnholt: note: both " << located.path << " and " << located.whole_name_path
            << " exist; " << located.path << " is the header used\n";
}

HeaderFile OpenHeader(const std::string& path, HeaderUse use) {
  LocateOptions options;
  options.also_whole_name = true;
  const LocatedHeader located = LocateHeader(path.c_str(), options);
  if (!located.status) RefuseLocated(path, located);
  // The extension alone does not decide: a path ending in hdr counts as the header only when the
  // locator settled on a file of the same name, not on NAME.hdr.hdr, say.
  const bool header_given =
      HasExtension(path, "hdr") && SplitPath(located.path).name == SplitPath(path).name;
  if (use == HeaderUse::kSpectra && header_given) {
    throw Failure(path + " is a header; pass the data file whose header it is");
  }
  if (!header_given) NoteUnusedHeader(located);

  HeaderFile header;
  header.given_path = path;
  header.shown_path = path;
  header.header_path = located.path;
  header.label = header_given ? "header" : "data file";
  header.scan = ScanHeaderFile(header.header_path);
  header.encoding = header.scan.encoding;
  // This and the first-line check work on the scanned bytes before ReadHeader runs, so binary data
  // or other text is refused with a message that says what is wrong.
  if (header.scan.bytes.find('\0') != std::string::npos) {
    throw Failure(header.header_path + " is not an ENVI header: it holds NUL bytes");
  }
  if (!IsEnviHeaderFirstLine(header.scan.first_line)) {
    throw Failure(header.header_path + " is not an ENVI header: its first line is not 'ENVI'");
  }
  // The header's own path finds the header itself, whatever its name. The
  // record starts from the defaults of a new CImageHeaderInfo, as a read by
  // the exported class does (scale factor 1).
  header.info = CImageHeaderInfo().info;
  if (const Status status = ReadHeader(header.header_path.c_str(), header.info, &header.extras);
      !status) {
    throw Failure("cannot read the ENVI header " + header.header_path + ": " + StatusText(status));
  }
  // Set after the read, so that the path as given stands whatever ReadHeader, which was handed the
  // header's own path, left there.
  header.info.image_file = path;
  return header;
}

}  // namespace varnholt::tool
