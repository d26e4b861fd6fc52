#include "RuntimeDir.h"

#include <QDir>
#include <QString>
#include <cstdlib>
#include <vector>

namespace zarrikon {

PrivateRuntimeDir::PrivateRuntimeDir() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set != nullptr && *set != '\0') return;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && *tmp == '/') ? tmp : "/tmp";
  pattern += "/zarrikon-runtime-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes it 0700 and fails rather than take an existing one.
  if (::mkdtemp(name.data()) == nullptr) return;  // Qt then warns as usual
  path_ = name.data();
  ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
}

PrivateRuntimeDir::~PrivateRuntimeDir() {
  if (path_.empty()) return;
  QDir(QString::fromLocal8Bit(path_.c_str())).removeRecursively();
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace zarrikon
