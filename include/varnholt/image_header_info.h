#ifndef VARNHOLT_IMAGE_HEADER_INFO_H
#define VARNHOLT_IMAGE_HEADER_INFO_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "varnholt/export.h"

/// The values of the sixteen ENVI header keys the library manages, plus the
/// path of the data file the header belongs to. A plain record: copies are deep
/// and nothing ties the lists to the counts.
struct ST_ImageHeaderInfo {
  std::string image_file;                  ///< data file (not header) of the last successful read
  std::string description;                 ///< "description"
  std::int32_t samples = 0;                ///< "samples"; values per spectrum in a spectral library
  std::int32_t lines = 0;                  ///< "lines"; number of spectra in a spectral library
  std::int32_t bands = 0;                  ///< "bands"
  std::string file_type;                   ///< "file type", as read
  std::int32_t data_type = 0;              ///< "data type": ENVI sample format code
  std::string interleave;                  ///< "interleave", as read
  std::uint8_t byte_order = 0;             ///< "byte order": 0 little endian, 1 big endian
  std::int32_t classes = 0;                ///< "classes"
  std::string wavelength_units;            ///< "wavelength units", as read
  double reflectance_scale_factor = 0.0;   ///< "reflectance scale factor"
  std::vector<std::string> band_names;     ///< "band names"
  std::vector<std::string> spectra_names;  ///< "spectra names"
  std::vector<double> wavelength;          ///< "wavelength"
  std::vector<std::string> class_names;    ///< "class names"
  std::vector<std::uint8_t> class_lookup;  ///< "class lookup", flat list of colour bytes
};

/// One ENVI header: finds the header beside a data file, reads its managed
/// keys into `info`, and merges a changed `info` back into that header.
/// Every member reports by its result only; nothing is printed or thrown,
/// apart from std::bad_alloc.
class VARNHOLT_API CImageHeaderInfo {
 public:
  /// Empty texts and lists, reflectance_scale_factor 1.0, every count 0.
  CImageHeaderInfo();
  CImageHeaderInfo(const CImageHeaderInfo& other);
  CImageHeaderInfo& operator=(const CImageHeaderInfo& other);
  virtual ~CImageHeaderInfo();

  /// Reads the header that belongs to the data file `path` (scene.img ->
  /// scene.hdr, letter case ignored) into `info`. The five lists are emptied
  /// first; other fields the header does not name keep their values. Sets
  /// info.image_file to `path`. The first line is not looked at. The data
  /// file must exist and, like the header, be a regular file: a FIFO, socket,
  /// device or directory in either place gives false at once, without
  /// waiting. The header is looked for in the data file's own directory only
  /// (the path is split at its last '/'); a name spelled exactly like the
  /// expected one wins over one that differs in letter case only.
  ///
  /// False, with `info` exactly as it was, when no header is found, it
  /// cannot be opened or read to its end, or it is not text: a header holding
  /// a NUL byte anywhere, or a line GDAL's line reader cannot give back (one
  /// beginning with a NUL, one over its length limit), is not read.
  bool ReadImageHeaderInfo(const char* path);

  /// Rewrites the header beside info.image_file from `info`: managed entries
  /// are replaced, missing optional keys added, other entries carried over
  /// after them. Only an ENVI header is rewritten: its first line begins,
  /// after an optional UTF-8 byte-order mark, with "ENVI" in any letter case,
  /// and it is text read to its end (as ReadImageHeaderInfo requires). The
  /// header is replaced atomically; on any failure it is left as it was and
  /// the result is false. Sets info.reflectance_scale_factor to 1.0, which
  /// every rewritten header declares, once the header is found.
  ///
  /// The header is replaced only where rewriting it in place would have been
  /// allowed and would have kept the file: false, with the header untouched,
  /// when it is not a regular file, has more than one hard link, could not
  /// be opened for writing by the caller (mode and ACL, effective ids), or
  /// the replacement could not keep its owner, group, mode or extended
  /// attributes (ACLs included), and when it changed after it was read.
  bool SaveENVIHeader();

  /// Appends to `lines` the header lines of those optional keys (wavelength
  /// units, reflectance scale factor, band names, spectra names, wavelength,
  /// classes, class names, class lookup) whose key-list name ("band_names")
  /// is not in `keys`. Each appended entry is one line ending in "\n"; a
  /// list, one of a single item included, gives two: "band names = {\n" and
  /// "Red}\n".
  void AddMoreInfo(ST_ImageHeaderInfo record, std::vector<std::string>& lines,
                   std::vector<std::string> keys);

  /// True when `key` is absent from `keys` (exact comparison).
  bool ImageInfoFindMore(std::string key, std::vector<std::string>& keys);

  /// For callers that walk a header themselves: true when the entry begun on
  /// `line` is complete. Otherwise reads one more line from `stream` and
  /// reports whether that line closes the brace value (or the file ended).
  bool ReadToSingleInfoEnd(std::string line, FILE* stream);

  ST_ImageHeaderInfo info;
};

#endif  // VARNHOLT_IMAGE_HEADER_INFO_H
