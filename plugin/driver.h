#ifndef VARNHOLT_PLUGIN_DRIVER_H
#define VARNHOLT_PLUGIN_DRIVER_H

// Registers the ENVISLI driver with GDAL's driver manager, once: what GDAL
// calls when it loads the module, and what a program that links the
// driver's objects calls itself.
extern "C" void GDALRegister_ENVISLI();

#endif  // VARNHOLT_PLUGIN_DRIVER_H
