#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <QtGlobal>

namespace zarrikon::testing {

// A window's control by its object name; a name that is not there stops the
// test at once, since every check after it would be about nothing.
template <typename T = QWidget>
T* controlOf(const QObject& window, const char* name) {
  T* found = window.findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) qFatal("no control %s", name);
  return found;
}

}  // namespace zarrikon::testing
