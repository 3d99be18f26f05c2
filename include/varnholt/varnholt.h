#ifndef VARNHOLT_VARNHOLT_H
#define VARNHOLT_VARNHOLT_H

// Everything public: the ENVI header record and its object, and the spectrum.
#include "varnholt/image_header_info.h"
#include "varnholt/sli_spectral.h"
#include "varnholt/version.h"

#endif  // VARNHOLT_VARNHOLT_H
