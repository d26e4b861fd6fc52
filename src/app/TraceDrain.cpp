#include "TraceDrain.h"

#include <QSocketNotifier>
#include <csignal>

#include "port/TracingPort.h"

namespace zarrikon {

void ignoreTraceWriteSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  sigaction(SIGPIPE, &ignore, nullptr);
}

TraceDrain::TraceDrain(FileTraceSink& sink) : sink_(sink) {
  if (sink_.fd() < 0) return;
  // Watched only while lines wait: a regular file is always writable, and
  // a notifier left on would spin the event loop.
  notifier_ = std::make_unique<QSocketNotifier>(sink_.fd(), QSocketNotifier::Write);
  notifier_->setEnabled(sink_.pending());
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { drain(); });
  sink_.setWakeHandler([this] { notifier_->setEnabled(true); });
}

TraceDrain::~TraceDrain() {
  if (notifier_) sink_.setWakeHandler(nullptr);
}

void TraceDrain::drain() {
  sink_.flush();
  notifier_->setEnabled(sink_.pending());
}

}  // namespace zarrikon
