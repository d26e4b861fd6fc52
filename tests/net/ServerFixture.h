#pragma once

// For the servers' tests: the model on the simulated transceiver with a
// server on a free loopback port, clients in the test's own thread, and
// the event loop run by hand until something has happened.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <string>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "net/RigControl.h"
#include "port/SimulatedPort.h"

namespace zarrikon::testing {

// The model on the simulated transceiver, for a server of the test's own.
class LoopbackRigTest : public ::testing::Test {
 protected:
  int argc = 1;
  char name[5] = "test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core{port, fields};
  remote::RigControl rig{core, "ZARRIKON test"};

  // Starts the model up (20 m, RTTY, both frequencies 14088 kHz, split
  // off) and the server listening on a free loopback port.
  template <typename Server>
  void startServing(Server& server) {
    core.startUp();
    std::string error;
    ASSERT_TRUE(server.listen({"127.0.0.1", 0, false}, error)) << error;
  }
};

// A client in this thread: what it received, and whether the server closed it.
class Client {
 public:
  // With `eachWriteSent`, every write goes out in its own segments, none
  // held back for the one before's acknowledgement (no Nagle). `from` is the
  // loopback address it connects from: 127.0.0.2 is another host to the
  // server than 127.0.0.1.
  explicit Client(quint16 port, bool eachWriteSent = false, const char* from = "127.0.0.1") {
    // Straight to loopback: no proxy lookup, which would start Qt's libproxy
    // thread in every test.
    socket_.setProxy(QNetworkProxy::NoProxy);
    QObject::connect(&socket_, &QTcpSocket::readyRead,
                     [this] { received += socket_.readAll().toStdString(); });
    QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed = true; });
    QObject::connect(&socket_, &QTcpSocket::connected, [this, eachWriteSent] {
      connected = true;
      if (eachWriteSent) socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    socket_.bind(QHostAddress(QString::fromLatin1(from)));
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
  }
  void send(const std::string& bytes) {
    socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  void abort() { socket_.abort(); }
  // Shuts down the sending side once what was written is sent; reads on.
  void finishSending() {
    socket_.waitForBytesWritten(60000);
    ::shutdown(static_cast<int>(socket_.socketDescriptor()), SHUT_WR);
  }

  std::string received;
  bool connected = false;
  bool closed = false;

 private:
  QTcpSocket socket_;
};

// Runs the event loop until `done` holds or the time is up: a minute by
// default, which only a broken server runs out on a loaded machine.
// A real event loop, blocked in the system between events as the
// program's is; `done` is looked at every few milliseconds.
inline bool waitUntil(const std::function<bool()>& done, int ms = 60000) {
  if (done()) return true;
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer look;
  bool result = false;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (done()) {
      result = true;
      loop.quit();
    } else if (clock.elapsed() > ms) {
      loop.quit();
    }
  });
  look.start(5);
  loop.exec();
  return result;
}

// Runs the event loop for a while, for what must not happen.
inline void settle(int ms = 200) {
  waitUntil([] { return false; }, ms);
}

}  // namespace zarrikon::testing
