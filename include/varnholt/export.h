#ifndef VARNHOLT_EXPORT_H
#define VARNHOLT_EXPORT_H

// The library is built with hidden symbol visibility; only the classes marked
// VARNHOLT_API are part of its binary interface.
#if defined(_WIN32)
#if defined(VARNHOLT_BUILDING)
#define VARNHOLT_API __declspec(dllexport)
#else
#define VARNHOLT_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define VARNHOLT_API __attribute__((visibility("default")))
#else
#define VARNHOLT_API
#endif

#endif  // VARNHOLT_EXPORT_H
