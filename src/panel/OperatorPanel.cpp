#include "panel/OperatorPanel.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

namespace zarrikon {

OperatorPanel::OperatorPanel(Port& port, QWidget* parent)
    : QWidget(parent), core_(port, *this), commands_(core_) {}

OperatorPanel::~OperatorPanel() = default;

std::string OperatorPanel::entryText() const { return {}; }
std::string OperatorPanel::receiveText() const { return {}; }
std::string OperatorPanel::transmitText() const { return {}; }
void OperatorPanel::setEntryText(std::string_view) {}
void OperatorPanel::setReceiveText(std::string_view) {}
void OperatorPanel::setTransmitText(std::string_view) {}
void OperatorPanel::Form_Load() {}
void OperatorPanel::Timer1_Timer() {}

}  // namespace zarrikon
