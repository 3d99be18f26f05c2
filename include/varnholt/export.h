#ifndef VARNHOLT_EXPORT_H
#define VARNHOLT_EXPORT_H

// The library is built with hidden symbol visibility; only the classes marked
// VARNHOLT_API are part of its binary interface.
#define VARNHOLT_API __attribute__((visibility("default")))

#endif  // VARNHOLT_EXPORT_H
