#include "Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace zarrikon {

namespace {

class AnnouncerAccessible final : public QAccessibleWidget {
 public:
  explicit AnnouncerAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Notification) {}
};

QAccessibleInterface* announcerAccessible(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || dynamic_cast<Announcer*>(widget) == nullptr) return nullptr;
  return new AnnouncerAccessible(widget);
}

}  // namespace

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
  // Qt keeps one copy of a factory however often it is installed.
  QAccessible::installFactory(&announcerAccessible);
  setObjectName(QStringLiteral("announcer"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(0, 0);
  hide();
}

void Announcer::say(const QString& words) {
  setAccessibleName(words);
  // Shown anew only for a reader that listens: with no bridge to one, the
  // showing is all cost (a client setting the frequency pays it per
  // request) and nobody hears it.
  if (!QAccessible::isActive()) return;
  hide();
  show();
}

}  // namespace zarrikon
