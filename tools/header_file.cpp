#include "header_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "header/locator.h"
#include "tool_error.h"

namespace varnholt::tool {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The entry of `directory` named `wanted` when letter case is ignored, as
// the directory spells it.
std::optional<fs::path> FindSibling(const fs::path& directory, const std::string& wanted) {
  std::error_code error;
  fs::directory_iterator entries(directory.empty() ? fs::path(".") : directory, error);
  if (error) return std::nullopt;
  const std::string wanted_lower = Lower(wanted);
  for (const fs::directory_entry& entry : entries) {
    if (Lower(entry.path().filename().string()) == wanted_lower)
      return directory / entry.path().filename();
  }
  return std::nullopt;
}

bool IsHeaderName(const fs::path& path) {
  return Lower(path.extension().string()) == ".hdr";
}

[[noreturn]] void ExplainMissingHeader(const std::string& data_path, HeaderUse use,
                                       std::string_view command) {
  const fs::path data = data_path;
  const fs::path directory = data.parent_path();
  std::error_code error;
  const bool data_exists = fs::exists(data, error);

  const std::string expected = fs::path(data.filename()).replace_extension(".hdr").string();
  const std::optional<fs::path> header = FindSibling(directory, expected);
  if (!data_exists) {
    // The header is looked for among the data file's siblings, so without
    // the data file it is not found even when it is there.
    std::string message = "no such file: " + data_path;
    if (header && use == HeaderUse::kHeaderOnly) {
      message += "; to use its header alone, pass the header's own path: varnholt " +
                 std::string(command) + " " + header->string();
    }
    throw Failure(message);
  }
  if (header) throw Failure("cannot read the ENVI header " + header->string() + " of " + data_path);

  const std::string whole_name = data.filename().string() + ".hdr";
  if (const auto misnamed = FindSibling(directory, whole_name)) {
    std::string message =
        "no ENVI header found beside " + data_path + ": " + misnamed->string() +
        " is named after the whole file name, and the header of a data file is the"
        " file named after it with its extension replaced (" +
        expected + "); ";
    if (use == HeaderUse::kHeaderOnly) {
      message += "pass the header's own path instead: varnholt " + std::string(command) + " " +
                 misnamed->string();
    } else {
      message +=
          "to read its spectra, copy or rename the header to " + (directory / expected).string();
    }
    throw Failure(message);
  }
  throw Failure("no ENVI header found beside " + data_path + " (looked for " + expected + ")");
}

}  // namespace

HeaderFile OpenHeader(const std::string& path, HeaderUse use, std::string_view command) {
  std::error_code error;
  if (fs::is_directory(path, error)) throw Failure(path + " is a directory");
  if (use == HeaderUse::kSpectra && IsHeaderName(path)) {
    throw Failure(path + " is a header; pass the data file whose header it is");
  }
  if (use == HeaderUse::kSpectra && !fs::is_regular_file(path, error)) {
    throw Failure("no such file: " + path);
  }
  HeaderFile header;
  header.given_path = path;
  header.shown_path = path;
  header.header_path = LocateHeaderFile(path.c_str());
  if (header.header_path.empty()) ExplainMissingHeader(path, use, command);
  header.label = IsHeaderName(path) && fs::path(header.header_path).filename() ==
                                           fs::path(path).filename()
                     ? "header"
                     : "data file";
  header.scan = ScanHeaderFile(header.header_path);
  header.encoding = header.scan.encoding;
  if (header.scan.first_line.compare(0, 4, "ENVI") != 0) {
    throw Failure(header.header_path + " is not an ENVI header: its first line is not 'ENVI'");
  }
  CImageHeaderInfo record;
  if (!record.ReadImageHeaderInfo(path.c_str()))
    throw Failure("cannot read the ENVI header " + header.header_path);
  header.info = std::move(record.info);
  return header;
}

}  // namespace varnholt::tool
