#ifndef VARNHOLT_SRC_SPECTRAL_METADATA_TABLE_H
#define VARNHOLT_SRC_SPECTRAL_METADATA_TABLE_H

// A library's metadata table: what an ENVI header cannot hold of each
// spectrum (the keys and values of the file it was imported from, its
// source file, its name before characters a name list cannot hold were
// replaced). It is a CSV file beside the data file, named after it without
// its extension (lib.sli -> lib.metadata.csv): a heading line "name,KEY,...",
// then one row per spectrum in library order, the spectrum's name first.
// Fields are quoted RFC 4180 style where they hold a comma, a double quote,
// a line break or blanks at either end; lines end in LF. The convention is
// this library's own; any CSV reader reads the table.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace varnholt {

struct MetadataTable {
  std::vector<std::string> keys;               // the columns after "name"
  std::vector<std::vector<std::string>> rows;  // one per spectrum, a value per key

  // The value of `key` in `row`, empty when the spectrum has none.
  const std::string* Find(std::size_t row, std::string_view key) const;
};

// The first column's heading.
inline constexpr char kMetadataNameColumn[] = "name";

// The table beside the data file `data_path`: "dir/lib.sli" ->
// "dir/lib.metadata.csv", "dir/lib" -> "dir/lib.metadata.csv".
std::string MetadataTablePath(const std::string& data_path);

// A table of the spectra's key lists, one list per spectrum: a column for
// each key met (in the order first met), an empty value where a spectrum
// lacks it. A key named like the first column becomes "name (in file)"; a
// key a spectrum gives twice keeps both values, joined by "; ".
MetadataTable TableOfKeyLists(
    const std::vector<std::vector<std::pair<std::string, std::string>>>& lists);

// The CSV text of the table for spectra `names` (one per row).
std::string ComposeMetadataTable(const std::vector<std::string>& names, const MetadataTable& table);

// Reads CSV text as ComposeMetadataTable writes it (CRLF line ends and a
// UTF-8 byte-order mark taken too). False with `problem` naming the line
// otherwise: no "name" heading first, a row of another length, an unclosed
// quote.
bool ParseMetadataTable(std::string_view text, std::vector<std::string>& names,
                        MetadataTable& table, std::string& problem);

// Reads the table beside `data_path`. kNoDataFile when there is none;
// kMalformedSpectrum is not used: a table that does not parse gives
// kBadRequest with `problem` set.
Status ReadMetadataTable(const std::string& data_path, std::vector<std::string>& names,
                         MetadataTable& table, std::string& problem);

// Gives the name column of the table beside `data_path` the library's new
// spectra names (a rename of spectra in its header), replacing the table
// by the file layer's atomic rules. Nothing to do, and Ok, when there is no
// table or it names these spectra already; kBadRequest when its rows are not
// one per name (it is left as it is).
Status RenameMetadataRows(const std::string& data_path, const std::vector<std::string>& names,
                          bool& renamed);

// The rows of `table` for the spectra `chosen` (indexes into its rows), in
// that order, as a table of its own.
MetadataTable SelectRows(const MetadataTable& table, const std::vector<std::size_t>& chosen);

// Tables joined one after another: the keys of all, in the order first met.
MetadataTable JoinTables(const std::vector<MetadataTable>& tables);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_METADATA_TABLE_H
