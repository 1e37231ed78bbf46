// The root of objects that a pointer array owns and deletes through their
// virtual destructor (the ownership mode PTR_DELETE_OBJECT of CGrowBuffer),
// such as the shared files of the large-file part registry.
#pragma once

class CObject {
 public:
  virtual ~CObject() = default;
};
