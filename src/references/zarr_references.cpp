/*
 * Turns an ENVI header and its data file into a JSON text through which a Zarr reader can fetch
 * the samples where they lie. ZarrReferencesOf finds and reads the header, turns away what one
 * uncompressed array cannot express, checks the data file's size, and then fills a single JSON
 * object, `refs`. Its keys are Zarr paths; its values are metadata texts, inline base64 bytes or
 * byte ranges in the data file. The helpers before it build the metadata and the coordinates from
 * the same list of header entries. A failure is written to the caller's ReferenceFailure before
 * the empty result is returned.
 */
#include "references/zarr_references.h"

#include <cpl_conv.h>
#include <cpl_string.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "header/header_text.h"
#include "header/locator.h"
#include "header/reader.h"
#include "platform/quiet_gdal.h"
#include "platform/read_only_file.h"
#include "references/data_url.h"
#include "references/header_attributes.h"
#include "references/zarr_array.h"
#include "spectral/image_layout.h"
#include "spectral/library_data.h"
#include "spectral/library_file.h"
#include "spectral/sample_conversion.h"

namespace varnholt {
namespace {

using Json = nlohmann::json;

// Returns nullopt so that a check can fill in the failure and leave with a single `return
// Refuse(...)`.
std::nullopt_t Refuse(ReferenceFailure& failure, Reason reason, std::string detail = {}) {
  failure.status = Status::Fail(reason);
  failure.detail = std::move(detail);
  return std::nullopt;
}

// The "base64:" prefix marks a value in the reference format as encoded bytes rather than plain
// text. CPLBase64Encode allocates its result, so it is copied and then released with CPLFree; a
// null result gives the bare prefix.
std::string Base64(const void* bytes, std::size_t size) {
  char* encoded = CPLBase64Encode(static_cast<int>(size), static_cast<const GByte*>(bytes));
  std::string text = std::string("base64:") + (encoded ? encoded : "");
  CPLFree(encoded);
  return text;
}

// The data ignore value as Zarr's fill value in the array's type: float32
// rounded as the samples hold it; for integers only a value the type holds
// (another marks no sample, as for MissingSamples). JSON has no NaN or
// infinity; Zarr spells them as texts.
Json FillValue(std::optional<double> ignore, std::int32_t data_type) {
  // A JSON null means that the array has no fill value.
  if (!ignore) return nullptr;
  double value = *ignore;
  if (data_type == 4 || data_type == 5) {
    // A float32 array holds 0.1 as 0.10000000149011612, so the fill value has to take the same
    // rounding to equal the samples it marks.
    if (data_type == 4) value = static_cast<double>(static_cast<float>(value));
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return value;
  }
  // Infinities and NaN are turned away here as well, before the integer casts below, which are
  // undefined for them.
  if (!std::isfinite(value) || value != std::floor(value)) return nullptr;
  struct Range {
    std::int32_t data_type;
    // Excluding the upper bound keeps it exact: 2^63 and 2^64 are doubles, while 2^63 - 1 and 2^64
    // - 1 are not and would round up to values the type cannot hold.
    double low, high;  // high excluded
  };
  static constexpr Range kRanges[] = {{1, 0, 256},
                                      {2, -32768, 32768},
                                      {3, -2147483648.0, 2147483648.0},
                                      {12, 0, 65536},
                                      {13, 0, 4294967296.0},
                                      {14, -9223372036854775808.0, 9223372036854775808.0},
                                      {15, 0, 18446744073709551616.0}};
  for (const Range& range : kRanges) {
    if (range.data_type != data_type) continue;
    // For type 12, 65535 passes and 65536 gives null; -9999 passes for type 2 and gives null for
    // type 1.
    if (value < range.low || value >= range.high) return nullptr;
    // An integer JSON value keeps the text free of a decimal point. Values from 2^63 up fit only
    // the unsigned type, negative ones only the signed type, hence the two casts.
    if (value < 0) return static_cast<std::int64_t>(value);
    return static_cast<std::uint64_t>(value);
  }
  return nullptr;
}

Json ArrayMetadata(const std::string& dtype, const std::vector<std::int64_t>& shape,
                   const std::vector<std::int64_t>& chunks, Json fill_value) {
  return Json{{"zarr_format", 2},   {"shape", shape},        {"chunks", chunks},
              {"dtype", dtype},     {"compressor", nullptr}, {"fill_value", std::move(fill_value)},
              {"filters", nullptr}, {"order", "C"}};
}

// A one-dimensional coordinate stored in the description itself.
void AddCoordinate(Json& refs, const std::string& name, const std::string& dimension,
                   const std::string& dtype, std::size_t count, const std::string& bytes,
                   Json attributes) {
  // Shape and chunk size are both n, so the whole coordinate is one chunk, stored under the key
  // "0". The metadata goes in as dumped text because the reference format holds file contents as
  // strings, not as nested objects.
  const auto n = static_cast<std::int64_t>(count);
  refs[name + "/.zarray"] = ArrayMetadata(dtype, {n}, {n}, nullptr).dump();
  attributes["_ARRAY_DIMENSIONS"] = Json::array({dimension});
  refs[name + "/.zattrs"] = attributes.dump();
  refs[name + "/0"] = Base64(bytes.data(), bytes.size());
}

// The bytes have to match the dtype "<f8" that the caller declares, so a big-endian host reverses
// each value after the copy.
std::string LittleEndianDoubles(const std::vector<double>& values) {
  std::string bytes(values.size() * sizeof(double), '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  for (std::size_t i = 0; i < values.size(); ++i) ReverseBytes(&bytes[i * 8], 8);
#endif
  return bytes;
}

// UTF-8 texts as Zarr's fixed-width unicode ("<U8": UTF-32LE, padded with
// zeros).
std::string Utf32Texts(const std::vector<std::string>& texts, std::size_t& width) {
  std::vector<std::vector<std::uint32_t>> decoded;
  // The width starts at 1 so that a list of empty texts still gets the type "<U1" and not one of
  // zero width.
  width = 1;
  for (const std::string& text : texts) {
    std::vector<std::uint32_t> code_points;
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      // The mask drops the length bits of the lead byte, and the following bytes add six bits
      // each. For C3 A9, length is 2, C3 & 1F gives 3, and (3 << 6) | 29 gives E9, the code point
      // of "é".
      std::uint32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
      // The second condition stops a sequence cut off by the end of the text from reading past it.
      for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
        point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
      code_points.push_back(point);
      i += length;
    }
    width = std::max(width, code_points.size());
    decoded.push_back(std::move(code_points));
  }
  // A second pass is needed because the padding depends on the longest text. For "ab" and "c" the
  // width is 2 and the result has 16 bytes, the last four of them zero.
  std::string bytes;
  bytes.reserve(decoded.size() * width * 4);
  for (const std::vector<std::uint32_t>& points : decoded) {
    for (std::size_t k = 0; k < width; ++k) {
      const std::uint32_t point = k < points.size() ? points[k] : 0;
      for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((point >> shift) & 0xFF);
    }
  }
  return bytes;
}

// Adds them to the refs and names them in `coordinates`.
void AddCoordinates(Json& refs, const std::vector<HeaderEntryText>& entries, const ZarrArray& array,
                    bool library, std::string& coordinates) {
  // The spectral axis goes by a different name in a library than in an image. Its length is looked
  // up by that name, since its position in the shape follows the stored dimension order.
  const std::string spectral = library ? "wavelength" : "band";
  std::size_t count = 0;
  for (std::size_t i = 0; i < array.dimensions.size(); ++i) {
    if (array.dimensions[i] == spectral) count = static_cast<std::size_t>(array.shape[i]);
  }
  if (count > 0) {
    for (const char* key : {"wavelength", "fwhm", "bbl"}) {
      const std::optional<std::vector<double>> values = NumberList(entries, key, count);
      // A key without a usable list of `count` numbers is left out; the other coordinates are
      // still written.
      if (!values) continue;
      Json attributes = Json::object();
      // The header's wavelength units apply to the widths too, but not to "bbl", whose values are
      // flags. HeaderAttributes does the conversion, so the text agrees with the attribute on the
      // data array, and a value that is not a string is ignored.
      if (std::string(key) != "bbl") {
        if (const HeaderEntryText* units = LastEntry(entries, "wavelength_units")) {
          const Json all = HeaderAttributes({*units});
          if (!all.empty() && all.begin()->is_string()) attributes["units"] = *all.begin();
        }
      }
      AddCoordinate(refs, key, spectral, "<f8", count, LittleEndianDoubles(*values),
                    std::move(attributes));
      // Names are joined by single spaces, for example "wavelength fwhm bbl", the form the
      // "coordinates" attribute takes.
      coordinates += (coordinates.empty() ? "" : " ") + std::string(key);
    }
  }
  // A library's first dimension counts its spectra, so the names need one text for each of its
  // entries.
  if (library && array.shape[0] > 0) {
    const auto spectra = static_cast<std::size_t>(array.shape[0]);
    if (const std::optional<std::vector<std::string>> names =
            TextList(entries, "spectra_names", spectra)) {
      std::size_t width = 1;
      const std::string bytes = Utf32Texts(*names, width);
      AddCoordinate(refs, "name", "spectrum", "<U" + std::to_string(width), spectra, bytes,
                    Json::object());
      coordinates += (coordinates.empty() ? "" : " ") + std::string("name");
    }
  }
}

// What keeps a header's samples from being one Zarr array although the
// layout reads: compression, and bytes between frames.
std::optional<std::string> UndescribableEntry(const std::vector<HeaderEntryText>& entries) {
  if (const HeaderEntryText* compression = LastEntry(entries, "file_compression")) {
    if (ParseInteger(CleanHeaderValueView(compression->value)) != 0) {
      return "its data file is compressed (file compression = " +
             std::string(CleanHeaderValueView(compression->value)) +
             "); references can only name uncompressed bytes";
    }
  }
  for (const char* key : {"major_frame_offsets", "minor_frame_offsets"}) {
    const HeaderEntryText* offsets = LastEntry(entries, key);
    if (offsets == nullptr) continue;
    // One offset other than zero is enough to refuse the file; a list such as {0, 0} leaves the
    // samples contiguous and passes.
    bool gaps = false;
    ForEachListItem(CleanHeaderValueView(offsets->value),
                    [&](std::string_view item) { gaps = gaps || ParseReal(item) != 0; });
    if (gaps) {
      // The second letter tells the two keys apart: "major" has an 'a' there, "minor" an 'i'.
      return std::string("its header declares ") + (key[1] == 'a' ? "major" : "minor") +
             " frame offsets (bytes between frames of samples), which a Zarr array would take "
             "for samples";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ZarrReferences> ZarrReferencesOf(const std::string& data_path,
                                               const ReferenceOptions& options,
                                               ReferenceFailure& failure) {
  // Clears what an earlier call may have left, so the caller can reuse one failure object.
  failure = ReferenceFailure{};
  if (options.chunk_lines && *options.chunk_lines < 1) {
    return Refuse(failure, Reason::kBadRequest, "chunks need at least one line");
  }
  QuietGdalErrors quiet;
  LocateOptions locate;
  locate.also_whole_name = true;
  const LocatedHeader located = LocateHeader(data_path.c_str(), locate);
  if (!located.status.ok()) {
    failure.status = located.status;
    return std::nullopt;
  }
  // The locator may settle on the given path itself, which means the caller named a header and
  // there is no data file to describe.
  if (located.path == data_path) return Refuse(failure, Reason::kIsHeader);
  ST_ImageHeaderInfo info;
  HeaderExtras extras;
  if (const Status read = ReadLocatedHeader(located.path, data_path.c_str(), info, &extras);
      !read) {
    failure.status = read;
    return std::nullopt;
  }
  if (!IsEnviHeaderFirstLine(extras.first_line)) return Refuse(failure, Reason::kNotEnvi);
  // The reading above fills the typed record; this second one collects the entries as text, from
  // which the attributes, coordinates and the checks on compression and offsets are taken.
  std::vector<HeaderEntryText> entries;
  std::string first_line;
  if (const Status read = ReadHeaderEntries(located.path, entries, first_line); !read) {
    failure.status = read;
    return std::nullopt;
  }

  const bool library = IsSpectralLibraryHeader(info);
  // Byte order 0 is just a probe here: the question is whether the data type has a Zarr type at
  // all, for libraries and images alike.
  if (!ZarrDtypeOf(info.data_type, 0)) {
    return Refuse(failure, Reason::kUnsupportedData,
                  "data type " + std::to_string(info.data_type) +
                      " has no Zarr type that the library reads (it reads 1, 2, 3, 4, 5, 12, "
                      "13, 14 and 15)");
  }
  CubeLayout layout;
  const std::int32_t offset = extras.header_offset.value_or(0);
  if (library) {
    // A library is handled as a cube from here on, so that ZarrArrayOf and the chunk loop need one
    // layout type. The checks that follow do for libraries what ImageLayoutOf does for images.
    layout = AsCube(LayoutOf(info, offset));
    layout.data_type = info.data_type;
    layout.byte_order = info.byte_order;
    if (layout.samples < 0 || layout.lines < 0) {
      return Refuse(failure, Reason::kUnsupportedData, "its header gives negative sizes");
    }
    if (!InterleaveOf(info.interleave, 1)) {
      return Refuse(failure, Reason::kUnsupportedData,
                    "its header gives interleave '" + info.interleave +
                        "'; it must be bsq, bil "
                        "or bip");
    }
    if (offset < 0) {
      return Refuse(failure, Reason::kUnsupportedData, "its header gives a negative header offset");
    }
  } else {
    switch (ImageLayoutOf(info, offset, layout)) {
      case LayoutProblem::kNone:
        break;
      case LayoutProblem::kDataType:
        return Refuse(failure, Reason::kUnsupportedData);
      case LayoutProblem::kNegativeSize:
        return Refuse(failure, Reason::kUnsupportedData, "its header gives negative sizes");
      case LayoutProblem::kInterleave:
        return Refuse(
            failure, Reason::kUnsupportedData,
            "its header gives interleave '" + info.interleave + "'; it must be bsq, bil or bip");
      case LayoutProblem::kNegativeOffset:
        return Refuse(failure, Reason::kUnsupportedData,
                      "its header gives a negative header offset");
    }
  }
  // Decided from the header alone, before the data file is opened.
  if (const std::optional<std::string> why = UndescribableEntry(entries)) {
    return Refuse(failure, Reason::kUnsupportedData, *why);
  }

  ReadOnlyFile data;
  if (const Status opened = data.Open(data_path.c_str()); !opened) {
    failure.status = opened;
    return std::nullopt;
  }
  // An unknown size counts as zero, so it is refused as short unless the header describes no
  // bytes. An empty `end` means that the described extent does not fit 64 bits.
  const auto size = static_cast<std::uint64_t>(data.Size().value_or(0));
  const std::optional<std::uint64_t> end = library ? LibraryEnd(layout) : CubeEnd(layout);
  if (!end || *end > size) {
    return Refuse(failure, Reason::kShortData,
                  "it holds " + std::to_string(size) + " bytes; its header describes " +
                      (end ? std::to_string(*end) : std::string("more than 2^64")));
  }

  // The URL given by the caller wins; the path is turned into one only when that is empty.
  std::string url = options.url;
  if (url.empty()) {
    const std::optional<std::string> found = DataUrlOf(data_path);
    if (!found) {
      return Refuse(failure, Reason::kUnsupportedPath,
                    "this path has no URL that a reader of references could open; give the "
                    "data file's URL");
    }
    url = *found;
  }

  const std::optional<ZarrArray> array = ZarrArrayOf(
      layout, library, options.chunk_lines.value_or(DefaultChunkLines(layout, library)));
  if (!array) {
    return Refuse(failure, Reason::kUnsupportedData, "its sizes pass 64 bits");
  }

  // Without a readable number `ignore` stays empty and the fill value becomes null.
  std::optional<double> ignore;
  if (const HeaderEntryText* entry = LastEntry(entries, "data_ignore_value")) {
    ignore = WholeNumber(CleanHeaderValueView(entry->value));
  }
  Json refs = Json::object();
  refs[".zgroup"] = Json{{"zarr_format", 2}}.dump();
  refs[".zattrs"] = Json::object().dump();
  refs["data/.zarray"] =
      ArrayMetadata(array->dtype, array->shape, array->chunks, FillValue(ignore, layout.data_type))
          .dump();
  Json attributes = HeaderAttributes(entries);
  // Set after the header's own values, so a header entry of the same name cannot displace the
  // dimension names Zarr readers rely on.
  attributes["_ARRAY_DIMENSIONS"] = array->dimensions;
  // xarray (as CF readers do) takes the variables this names for coordinates.
  std::string coordinates;
  // Has to run before the attributes are dumped, because it collects the names that go into
  // "coordinates".
  AddCoordinates(refs, entries, *array, library, coordinates);
  if (!coordinates.empty()) attributes["coordinates"] = coordinates;
  refs["data/.zattrs"] = attributes.dump();
  for (const ZarrChunk& chunk : array->chunk_list) {
    if (chunk.offset + chunk.bytes <= size) {
      // A reference is a triple of URL, first byte and byte count.
      refs["data/" + chunk.key] = Json::array({url, chunk.offset, chunk.bytes});
      continue;
    }
    // Zarr reads whole chunks: the one that runs past the data file's end
    // is given here, its bytes padded with zeros that lie outside the array.
    std::string bytes(chunk.bytes, '\0');
    // With a 500-byte file, a chunk of 200 bytes at offset 400 gets 100 bytes from the file and
    // keeps 100 zeros. A read that comes up short although the size was checked reports the
    // stream's own error if it has one, otherwise short data.
    if (!data.Seek(static_cast<std::int64_t>(chunk.offset)) ||
        data.Read(bytes.data(), size - chunk.offset) != size - chunk.offset) {
      failure.status =
          data.ShortReadStatus().ok() ? Status::Fail(Reason::kShortData) : data.ShortReadStatus();
      return std::nullopt;
    }
    refs["data/" + chunk.key] = Base64(bytes.data(), bytes.size());
  }
  return ZarrReferences{Json{{"version", 1}, {"refs", std::move(refs)}}.dump(), located.path};
}

}  // namespace varnholt
