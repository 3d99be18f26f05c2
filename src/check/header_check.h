#ifndef VARNHOLT_SRC_CHECK_HEADER_CHECK_H
#define VARNHOLT_SRC_CHECK_HEADER_CHECK_H

#include <string>
#include <vector>

#include "check/finding.h"
#include "header/header_document.h"

namespace varnholt {

// The managed key an entry names in words but that the reader passes by,
// its letter case or blanks being other than the key's ("SAMPLES",
// "Byte Order"); null for every other entry.
const ManagedKey* UnreadManagedKey(const DocumentEntry& entry);

// The findings for the header at `header_path`, in line order, from one
// read of it; a header that cannot be read is one finding ("unreadable").
// The data file is looked for beside it and only its size is read.
// `directory_names`, when given, lists the header's directory, so that a
// walk over many headers lists each directory once.
std::vector<Finding> CheckHeader(const std::string& header_path,
                                 const std::vector<std::string>* directory_names = nullptr);

// The findings for a header read already as `document`.
std::vector<Finding> CheckDocument(const std::string& header_path, const HeaderDocument& document,
                                   const std::vector<std::string>* directory_names = nullptr);

// The findings for `bytes` as if they were the header at `header_path`
// (a header about to be written): the data file beside it is the one judged.
std::vector<Finding> CheckHeaderText(const std::string& header_path, std::string bytes,
                                     const std::vector<std::string>* directory_names = nullptr);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_CHECK_HEADER_CHECK_H
