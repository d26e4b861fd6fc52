#pragma once

#include <QString>
#include <QWidget>

namespace zarrikon {

// An empty widget that screen readers see as a notification named by the
// words to say; say() shows it anew while a reader listens, and a reader
// speaks a notification when it comes into view. It takes no room and no
// input.
class Announcer final : public QWidget {
 public:
  explicit Announcer(QWidget* parent);

  void say(const QString& words);
};

}  // namespace zarrikon
