#ifndef VARNHOLT_OBJECT_H
#define VARNHOLT_OBJECT_H

#include <iosfwd>

/// Polymorphic, non-copyable root of the library's object classes. It gives
/// derived classes a virtual destructor and a few do-nothing hooks (run-time
/// class name, serialisation, validity check, diagnostic dump) that the
/// library itself never calls. Everything is inline, so the base adds no
/// symbol to the library's interface.
class CVarnholtObject {
 public:
  CVarnholtObject() = default;
  CVarnholtObject(const CVarnholtObject&) = delete;
  CVarnholtObject& operator=(const CVarnholtObject&) = delete;
  virtual ~CVarnholtObject() = default;

  virtual const char* GetRuntimeClassName() const { return "CVarnholtObject"; }
  virtual void Serialize(std::iostream& /*archive*/) {}
  virtual void AssertValid() const {}
  virtual void Dump(std::ostream& /*context*/) const {}
};

#endif  // VARNHOLT_OBJECT_H
