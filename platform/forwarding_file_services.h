// File services that pass every call on to other services. Layers and test doubles derive
// from it and change only the calls they are about, so a call added to FileServices reaches
// the inner services everywhere without being retyped.
#pragma once

#include "platform/file_services.h"

namespace kavrel {

class ForwardingFileServices : public FileServices {
 public:
  explicit ForwardingFileServices(FileServices& inner) : inner_(inner) {}

  OpenResult Open(std::string_view path, OpenMode mode) override { return inner_.Open(path, mode); }
  OpenResult Create(std::string_view path, const FileAccess& access) override {
    return inner_.Create(path, access);
  }
  IoResult Delete(std::string_view path) override { return inner_.Delete(path); }
  IoResult Rename(std::string_view from, std::string_view to) override {
    return inner_.Rename(from, to);
  }
  IoResult Replace(std::string_view from, std::string_view to) override {
    return inner_.Replace(from, to);
  }
  IoResult Link(std::string_view from, std::string_view to) override {
    return inner_.Link(from, to);
  }
  AttributesResult GetAttributes(std::string_view path) override {
    return inner_.GetAttributes(path);
  }
  IoResult SetAttributes(std::string_view path, FileAttributes attributes) override {
    return inner_.SetAttributes(path, attributes);
  }
  FindResult FindFirst(std::string_view mask, std::uint32_t attributes) override {
    return inner_.FindFirst(mask, attributes);
  }
  LockResult LockFolder(std::string_view folder) override { return inner_.LockFolder(folder); }
  IoResult SyncFile(std::string_view path) override { return inner_.SyncFile(path); }
  IoResult SyncFolder(std::string_view folder) override { return inner_.SyncFolder(folder); }
  IoResult SyncFileSystem(std::string_view folder) override {
    return inner_.SyncFileSystem(folder);
  }

 protected:
  FileServices& Inner() { return inner_; }

 private:
  FileServices& inner_;
};

}  // namespace kavrel
