/*
 * Lists the channels of a MemoryBook and lets the user recall, store, rename, delete, reorder,
 * import and export them, and switch and set RIT and XIT on the TuningCore. A list model reads the
 * book row by row as the view asks. Each editing step changes the book's channel list, then save()
 * marks it changed, notes the row to select next and flushes it; the book's listener then calls
 * showChannels(), which picks that row. The selection is kept by channel id together with a copy
 * of the channel, so a change made elsewhere, such as over the network, is found and reported.
 * Every outcome goes through tell() to the message label, the announcer and the announced signal.
 */
#include "panel/MemoriesWindow.h"

#include <QAbstractListModel>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/MemoryCsv.h"
#include "panel/OperatorPanel.h"

#include "Announcer.h"
#include "ModelText.h"
#include "Spoken.h"

namespace zarrikon {

namespace {

// Dividing as a double keeps the hertz: 14060000 Hz gives 14060.0 kHz.
double kHzOf(std::int64_t hertz) { return static_cast<double>(hertz) / 1000.0; }

// Three decimals show every hertz: 14060000 Hz gives "14060.000" and 14060050 Hz gives
// "14060.050".
QString shownKHz(std::int64_t hertz) { return QString::number(kHzOf(hertz), 'f', 3); }

QString shownMode(const MemoryChannel& channel) { return fromUtf8(modeName(channel.mode)); }

// What a channel holds: "14060.000 kHz  ·  CW  ·  100 Hz", with both
// frequencies for a split channel.
QString shownPlace(const MemoryChannel& channel) {
  // A channel whose receive and transmit differ is split and shows both, as "R 14060.000 / X
  // 14061.000 kHz"; otherwise one frequency is shown.
  const QString where = channel.receiveHz == channel.transmitHz
                            ? QStringLiteral("%1 kHz").arg(shownKHz(channel.receiveHz))
                            : QStringLiteral("R %1 / X %2 kHz")
                                  .arg(shownKHz(channel.receiveHz), shownKHz(channel.transmitHz));
  return QStringLiteral("%1  ·  %2  ·  %3")
      .arg(where, shownMode(channel), shownStep(channel.tuningStepHz));
}

// One line of the list: "Net  ·  14060.000 kHz  ·  CW  ·  100 Hz".
QString shownChannel(const MemoryChannel& channel) {
  return QStringLiteral("%1  ·  %2").arg(fromUtf8(channel.name), shownPlace(channel));
}

// The same for a reader: name, frequency, mode.
QString spokenChannel(const MemoryChannel& channel) {
  // Uses the same split test as shownPlace, but with spokenKHz, so a reader hears the numbers in
  // words rather than the digit string.
  const QString where =
      channel.receiveHz == channel.transmitHz
          ? spokenKHz(kHzOf(channel.receiveHz))
          : QObject::tr("receive %1, transmit %2")
                .arg(spokenKHz(kHzOf(channel.receiveHz)), spokenKHz(kHzOf(channel.transmitHz)));
  return QStringLiteral("%1, %2, %3").arg(fromUtf8(channel.name), where, shownMode(channel));
}

// The name a channel stored without one is given: where it is and how.
std::string defaultName(const MemoryChannel& channel) {
  // Uses the transmit frequency, so a split channel is named after where it transmits: 14060000 Hz
  // in CW gives "14060.000 CW".
  return (shownKHz(channel.transmitHz) + QLatin1Char(' ') + shownMode(channel)).toStdString();
}

QDoubleSpinBox* offsetBox(const QString& what, QWidget* parent) {
  auto* box = new QDoubleSpinBox(parent);
  box->setDecimals(2);
  // The range is ±offsetLimitHz, shown in kHz; with two decimals the box shows and takes steps of
  // 10 Hz.
  box->setRange(-TuningCore::offsetLimitHz / 1000.0, TuningCore::offsetLimitHz / 1000.0);
  box->setSingleStep(TuningCore::offsetStepHz / 1000.0);
  box->setSuffix(QStringLiteral(" kHz"));
  // A value set as it is typed would move the radio at every digit.
  box->setKeyboardTracking(false);
  box->setAccessibleName(what);
  return box;
}

int offsetHz(const QDoubleSpinBox* box) {
  // Rounds rather than truncating, so a kHz value whose binary product lands just below a whole
  // number of hertz still gives that number: 1.25 kHz gives 1250 Hz.
  return static_cast<int>(std::lround(box->value() * 1000.0));
}

}  // namespace

// The book's channels as the list shows them, read as they are asked for:
// a list of a hundred thousand channels costs no more to show than ten.
class ChannelListModel final : public QAbstractListModel {
 public:
  // Keeps only a reference to the book, so the book must outlive the model; each row is read from
  // the book's current list when the view asks for it.
  ChannelListModel(const MemoryBook& book, QObject* parent)
      : QAbstractListModel(parent), book_(book) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    // A flat list: only the invisible root has rows, and no row has children.
    return parent.isValid() ? 0 : static_cast<int>(book_.channels().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // The index is checked against the book's current size, because the book can shrink before
    // reset() tells the view.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= book_.channels().size()) {
      return {};
    }
    const MemoryChannel& channel = book_.channels().at(static_cast<std::size_t>(index.row()));
    switch (role) {
      case Qt::DisplayRole:
        return shownChannel(channel);
      case Qt::AccessibleTextRole:
        return spokenChannel(channel);
      case Qt::ToolTipRole:
        // A tooltip appears only for a channel that channelProblem() reports; any other channel
        // has none.
        if (auto problem = channelProblem(channel)) {
          return MemoriesWindow::tr("Cannot be recalled: %1").arg(fromUtf8(*problem));
        }
        return {};
      default:
        return {};
    }
  }
  // The book changed: every row is read again.
  void reset() {
    // Nothing happens between the two calls because the book has already changed; the reset makes
    // every view drop its rows and its current index, which showChannels() then sets again.
    beginResetModel();
    endResetModel();
  }

 private:
  const MemoryBook& book_;
};

MemoriesWindow::MemoriesWindow(MemoryBook& book, TuningCore& core, QWidget* parent)
    : QWidget(parent, Qt::Window), book_(book), core_(core) {
  setObjectName(QStringLiteral("memories"));
  setWindowTitle(tr("ZARRIKON memories"));
  // With `save`, a save dialog for CSV files; otherwise an open dialog that also takes .txt. Both
  // start in lastFolder_, read when the dialog opens, and give an empty string when cancelled.
  chooseFile_ = [this](bool save) {
    return save ? QFileDialog::getSaveFileName(this, tr("Export memories"), lastFolder_,
                                               tr("CSV files (*.csv);;All files (*)"))
                : QFileDialog::getOpenFileName(this, tr("Import memories"), lastFolder_,
                                               tr("Memory lists (*.csv *.txt);;All files (*)"));
  };
  // Only an explicit Yes counts; closing the question refuses.
  confirm_ = [this](const QString& question) {
    return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
  };
  lastFolder_ = QDir::homePath();
  buildControls();
  // The list changes from the network too (a channel stored or cleared by a
  // rigctld client); it is shown again whenever it is saved.
  bookListener_ =
      book_.addListener([this] { showChannels(std::exchange(selectNext_, std::nullopt)); });
  coreListener_ = core_.addListener([this](const TuningCore::Change& change) {
    // Only changes that touch the offsets, a refused offset, or start-up redraw the RIT and XIT
    // controls.
    if (change.offsets || change.offsetRefusal || change.startUp) showOffsets();
  });
  // Row 0 is selected at once if the book holds any channel; showOffsets() then fills the controls
  // from the model.
  showChannels(0);
  showOffsets();
}

MemoriesWindow::~MemoriesWindow() {
  book_.removeListener(bookListener_);
  core_.removeListener(coreListener_);
}

void MemoriesWindow::buildControls() {
  auto* layout = new QVBoxLayout(this);
  // No Alt+R, Alt+X, Alt+B or Alt+C here: in the operator window they send
  // the entry and clear it, and a hand used to them must not meet another
  // command under the same keys.

  auto* listLabel = new QLabel(tr("C&hannels"), this);
  model_ = new ChannelListModel(book_, this);
  list_ = new QListView(this);
  list_->setModel(model_);
  list_->setObjectName(QStringLiteral("channels"));
  list_->setAccessibleName(tr("Memory channels"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // One line each: the view need not measure every one of a long list.
  list_->setUniformItemSizes(true);
  // About 56 digit widths: room for one whole line such as "Net  ·  14060.000 kHz  ·  CW  ·  100
  // Hz".
  list_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 56);
  list_->setToolTip(
      tr("Enter or a double-click recalls the channel; Delete deletes it; "
         "Ctrl+Up and Ctrl+Down move it; F2 puts its name in the name field"));
  // Delete, Ctrl+Up, Ctrl+Down and F2 on the list are caught in eventFilter() before the view
  // handles them.
  list_->installEventFilter(this);
  listLabel->setBuddy(list_);
  layout->addWidget(listLabel);
  layout->addWidget(list_, 1);
  connect(list_, &QListView::activated, this, [this] { recall(); });
  // Every change of the current row records the selected channel's id and a copy of it, then
  // enables the buttons that apply.
  connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    noteSelection();
    updateButtons();
  });

  auto* nameRow = new QHBoxLayout;
  auto* nameLabel = new QLabel(tr("N&ame:"), this);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("channelName"));
  name_->setAccessibleName(tr("Channel name"));
  name_->setMaxLength(static_cast<int>(memoryNameMaxBytes));
  name_->setPlaceholderText(tr("for Store new and Rename"));
  nameLabel->setBuddy(name_);
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(name_, 1);
  layout->addLayout(nameRow);

  // The buttons, in two rows, each with its place, its caption and what it
  // does.
  struct Button {
    // A pointer to a member lets one table say which of the window's button members each entry
    // fills.
    QPushButton* MemoriesWindow::*member;
    const char* name;
    const char* caption;
    const char* tip;
    void (MemoriesWindow::*operation)();
  };
  // Two rows of five; the second row's fifth entry is empty. QT_TR_NOOP only marks the captions
  // and tips for translation, and tr() translates them when the buttons are made.
  static constexpr std::array<std::array<Button, 5>, 2> rows{{
      {{
          {&MemoriesWindow::recall_, "recall", QT_TR_NOOP("Recal&l"),
           QT_TR_NOOP("Tune the radio to the selected channel (Enter)"), &MemoriesWindow::recall},
          {&MemoriesWindow::storeNew_, "storeNew", QT_TR_NOOP("Store &new"),
           QT_TR_NOOP("Keep the radio's frequencies, mode and step as a new channel, named from "
                      "the name field"),
           &MemoriesWindow::storeNew},
          {&MemoriesWindow::storeOver_, "storeOver", QT_TR_NOOP("Store &over"),
           QT_TR_NOOP("Keep the radio's frequencies, mode and step in the selected channel"),
           &MemoriesWindow::storeOver},
          {&MemoriesWindow::rename_, "rename", QT_TR_NOOP("Rena&me"),
           QT_TR_NOOP("Give the selected channel the name in the field"), &MemoriesWindow::rename},
          {&MemoriesWindow::delete_, "delete", QT_TR_NOOP("&Delete"),
           QT_TR_NOOP("Delete the selected channel (Delete)"), &MemoriesWindow::remove},
      }},
      {{
          {&MemoriesWindow::moveUp_, "moveUp", QT_TR_NOOP("Move &up"),
           QT_TR_NOOP("Move the selected channel up (Ctrl+Up)"), &MemoriesWindow::moveUp},
          {&MemoriesWindow::moveDown_, "moveDown", QT_TR_NOOP("Move do&wn"),
           QT_TR_NOOP("Move the selected channel down (Ctrl+Down)"), &MemoriesWindow::moveDown},
          {&MemoriesWindow::import_, "import", QT_TR_NOOP("Im&port…"),
           QT_TR_NOOP("Add the channels of a CSV file: this program's own, gqrx's bookmarks.csv "
                      "or hamlib's rigmem CSV"),
           &MemoriesWindow::importFile},
          {&MemoriesWindow::export_, "export", QT_TR_NOOP("&Export…"),
           QT_TR_NOOP("Write every channel to a CSV file"), &MemoriesWindow::exportFile},
          {},
      }},
  }};
  auto* buttons = new QGridLayout;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      const Button& b = rows.at(row).at(column);
      // An empty entry has a null member and makes no button, leaving its cell blank.
      if (b.member == nullptr) continue;
      auto* button = new QPushButton(tr(b.caption), this);
      button->setObjectName(QLatin1String(b.name));
      button->setToolTip(tr(b.tip));
      // Without this a button that had the focus could become the default and take an Enter meant
      // for another control.
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this, b.operation);
      // Stores the new button in the member the table names, so updateButtons() can reach recall_,
      // moveUp_ and the others.
      this->*b.member = button;
      buttons->addWidget(button, static_cast<int>(row), static_cast<int>(column));
    }
  }
  layout->addLayout(buttons);

  // RIT and XIT: switched and set here, shown on the status line.
  auto* offsets = new QGridLayout;
  rit_ = new QCheckBox(tr("R&IT"), this);
  rit_->setObjectName(QStringLiteral("rit"));
  rit_->setToolTip(tr("Receive at the offset from the transmit frequency"));
  ritOffset_ = offsetBox(tr("RIT offset"), this);
  ritOffset_->setObjectName(QStringLiteral("ritOffset"));
  xit_ = new QCheckBox(tr("XI&T"), this);
  xit_->setObjectName(QStringLiteral("xit"));
  xit_->setToolTip(tr("Transmit at the offset from the receive frequency"));
  xitOffset_ = offsetBox(tr("XIT offset"), this);
  xitOffset_->setObjectName(QStringLiteral("xitOffset"));
  offsets->addWidget(rit_, 0, 0);
  offsets->addWidget(ritOffset_, 0, 1);
  offsets->addWidget(xit_, 1, 0);
  offsets->addWidget(xitOffset_, 1, 1);
  offsets->setColumnStretch(2, 1);
  layout->addLayout(offsets);
  // The model says whether it took each; the controls then show what it has,
  // and a refusal is said here, where it was asked for, as well as on the
  // operator window's status line, which this window may cover.
  connect(rit_, &QCheckBox::toggled, this, [this](bool on) { offsetDone(core_.setRit(on)); });
  connect(xit_, &QCheckBox::toggled, this, [this](bool on) { offsetDone(core_.setXit(on)); });
  // With keyboard tracking off, valueChanged comes when the typed value is committed or the arrows
  // step it, not at each digit.
  connect(ritOffset_, &QDoubleSpinBox::valueChanged, this,
          [this] { offsetDone(core_.setRitHz(offsetHz(ritOffset_))); });
  connect(xitOffset_, &QDoubleSpinBox::valueChanged, this,
          [this] { offsetDone(core_.setXitHz(offsetHz(xitOffset_))); });

  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("message"));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  message_->setAccessibleName(tr("Message"));
  // A few lines high, whatever it says: an import's list of skipped rows
  // scrolls here rather than making the window taller than the screen.
  messageArea_ = new QScrollArea(this);
  messageArea_->setObjectName(QStringLiteral("messageArea"));
  messageArea_->setWidget(message_);
  messageArea_->setWidgetResizable(true);
  messageArea_->setFrameShape(QFrame::NoFrame);
  messageArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A fixed height of messageLines lines plus the frame; longer text scrolls inside the area.
  messageArea_->setFixedHeight(fontMetrics().lineSpacing() * messageLines +
                               2 * messageArea_->frameWidth());
  layout->addWidget(messageArea_);
  announcer_ = new Announcer(this);

  auto* close = new QAction(this);
  close->setShortcut(QKeySequence(Qt::Key_Escape));
  // Escape hides the window and leaves it, with its list and selection, to be shown again.
  connect(close, &QAction::triggered, this, &QWidget::hide);
  addAction(close);
  // Tab goes in the order the controls were made: the list, the name, the
  // buttons row by row, RIT and XIT.
}

// Once attached, recall() tunes through the operator window. Ctrl+E there, or its context menu,
// which now lists the window's actions, brings this window forward.
void MemoriesWindow::attach(OperatorPanel* operatorWindow) {
  operatorWindow_ = operatorWindow;
  auto* show = new QAction(tr("Memories"), operatorWindow);
  show->setObjectName(QStringLiteral("showMemories"));
  show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  operatorWindow->addAction(show);
  operatorWindow->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(show, &QAction::triggered, this, &MemoriesWindow::showAndActivate);
}

void MemoriesWindow::showAndActivate() {
  show();
  raise();
  activateWindow();
  // The focus goes to the list so the arrow keys and Enter work at once.
  list_->setFocus(Qt::ActiveWindowFocusReason);
}

// Maps the kept id to the channel's current place; empty when nothing is selected or the channel
// is no longer in the list.
std::optional<std::size_t> MemoriesWindow::selected() const {
  if (!selectedId_) return std::nullopt;
  return book_.channels().indexOf(*selectedId_);
}

void MemoriesWindow::noteSelection() {
  // A list shown anew passes through no row at all: the channel stays.
  if (showing_) return;
  const int row = list_->currentIndex().row();
  const ChannelList& channels = book_.channels();
  // No current row, or one past the end, clears the id; the old copy stays but is not read while
  // the id is empty.
  if (row < 0 || static_cast<std::size_t>(row) >= channels.size()) {
    selectedId_.reset();
    return;
  }
  selectedId_ = channels.idAt(static_cast<std::size_t>(row));
  // The copy is what showChannels() later compares with, to tell the user that the selected
  // channel changed under them.
  selectedChannel_ = channels.at(static_cast<std::size_t>(row));
}

void MemoriesWindow::select(std::size_t index) {
  // Setting the current index fires currentRowChanged, which records the selection and updates the
  // buttons.
  list_->setCurrentIndex(model_->index(static_cast<int>(index)));
}

QString MemoriesWindow::message() const { return message_->text(); }

// Keeps the selection by id: if row 3 is selected and another program deletes row 1, indexOf()
// gives 2 and row 2 is selected. If the selected channel itself is gone, nothing is selected and
// the loss is told.
void MemoriesWindow::showChannels(std::optional<std::size_t> select) {
  const ChannelList& channels = book_.channels();
  const int rows = static_cast<int>(channels.size());
  // The window's own change says which row; any other keeps the channel
  // that was selected wherever it went, never the row it left to a
  // neighbour. A first channel in an empty list is selected.
  std::optional<int> row;
  std::optional<MemoryChannel> lost;
  std::optional<MemoryChannel> changed;
  if (select) {
    row = static_cast<int>(*select);
  } else if (selectedId_) {
    if (const auto now = channels.indexOf(*selectedId_)) {
      row = static_cast<int>(*now);
      // The whole channel is compared, so a store over it or a rename from elsewhere is reported
      // even though its place stayed the same.
      if (channels.at(*now) != selectedChannel_) changed = channels.at(*now);
    } else {
      lost = selectedChannel_;
    }
  } else if (shownRows_ == 0) {
    row = 0;
  }
  showing_ = true;
  // Any current index that changes during the reset is ignored because showing_ is set.
  model_->reset();
  if (row && rows > 0) {
    // Clamping covers a row past the new end: deleting the last of five channels passes 4, the
    // list has four rows, and row 3 is selected.
    const QModelIndex current = model_->index(std::clamp(*row, 0, rows - 1));
    list_->setCurrentIndex(current);
    list_->scrollTo(current);
  } else {
    list_->setCurrentIndex({});
  }
  showing_ = false;
  // Recorded for the empty-list test of the next call.
  shownRows_ = rows;
  // Runs after showing_ is cleared, so the new current row's id and copy are kept and a change is
  // reported only once.
  noteSelection();
  updateButtons();
  if (lost) {
    tell(tr("The list changed: \"%1\" was deleted by another program; no channel is selected")
             .arg(fromUtf8(lost->name)));
  } else if (changed) {
    tell(
        tr("The list changed: \"%1\" is now %2").arg(fromUtf8(changed->name), shownPlace(*changed)),
        tr("The list changed: %1").arg(spokenChannel(*changed)));
  }
}

// Called after a question, when the event loop may have let the list change; the channel is looked
// up again by id and must equal the copy taken before asking, or the step is dropped and the
// reason told.
std::optional<std::size_t> MemoriesWindow::stillAsShown(ChannelList::Id id,
                                                        const MemoryChannel& shown,
                                                        const QString& notDone) {
  const ChannelList& channels = book_.channels();
  const auto index = channels.indexOf(id);
  if (!index) {
    tell(tr("%1: the list changed while you were asked, and \"%2\" is gone")
             .arg(notDone, fromUtf8(shown.name)));
    return std::nullopt;
  }
  const MemoryChannel& now = channels.at(*index);
  if (now != shown) {
    tell(tr("%1: the list changed while you were asked: \"%2\" is now %3")
             .arg(notDone, fromUtf8(shown.name), shownChannel(now)),
         tr("%1: the list changed while you were asked: %2 is now %3")
             .arg(notDone, fromUtf8(shown.name), spokenChannel(now)));
    return std::nullopt;
  }
  return index;
}

bool MemoriesWindow::noneSelected(const QString& notDone) {
  if (selected()) return false;
  tell(tr("%1: no channel is selected").arg(notDone));
  return true;
}

// The controls are set again whether or not the model took the change; only a refusal is told.
void MemoriesWindow::offsetDone(const TuningCore::Refusal& refusal) {
  showOffsets();
  if (refusal) tell(fromUtf8(*refusal));
}

void MemoriesWindow::updateButtons() {
  // Buttons that act on a channel need a selection; the move buttons also need a row on the side
  // they move toward.
  const bool one = selected().has_value();
  const int row = list_->currentIndex().row();
  recall_->setEnabled(one);
  storeOver_->setEnabled(one);
  rename_->setEnabled(one);
  delete_->setEnabled(one);
  moveUp_->setEnabled(one && row > 0);
  // Row 4 of five can't move down: 4 + 1 is not below 5.
  moveDown_->setEnabled(one && row + 1 < model_->rowCount());
  // Export needs at least one channel; import is always enabled.
  export_->setEnabled(!book_.channels().empty());
}

void MemoriesWindow::showOffsets() {
  const TuningCore::Offsets now = core_.snapshot().offsets;
  // The blockers keep setChecked() and setValue() from firing toggled and valueChanged, which
  // would send the shown values back to the model.
  const QSignalBlocker r(rit_), ro(ritOffset_), x(xit_), xo(xitOffset_);
  rit_->setChecked(now.ritOn);
  xit_->setChecked(now.xitOn);
  ritOffset_->setValue(now.ritHz / 1000.0);
  xitOffset_->setValue(now.xitHz / 1000.0);
}

void MemoriesWindow::tell(const QString& shown, const QString& spoken) {
  message_->setText(shown);
  // A new message starts at its first line even when the last one was scrolled down.
  messageArea_->verticalScrollBar()->setValue(0);
  // An empty spoken text means the reader hears what is shown.
  const QString words = spoken.isEmpty() ? shown : spoken;
  announcer_->say(words);
  emit announced(words);
}

// `select` is the row to select once the list is shown again.
bool MemoriesWindow::save(std::size_t select) {
  book_.changed();
  // The book's listener takes this row when a flush succeeds, so the row is set before flushing.
  selectNext_ = select;
  std::string error;
  // Saved, the book tells its listeners, this window among them.
  if (book_.flush(error)) return true;
  // The window shows the list in force, saved or not.
  showChannels(std::exchange(selectNext_, std::nullopt));
  tell(tr("Not saved: %1").arg(fromUtf8(error)));
  return false;
}

void MemoriesWindow::storeNew() {
  // An empty name is allowed here and replaced by defaultName(); a non-empty one must fit
  // memoryNameFits().
  std::string name = name_->text().trimmed().toStdString();
  std::string why;
  if (!name.empty() && !memoryNameFits(name, why)) {
    tell(tr("Not stored: %1").arg(fromUtf8(why)));
    return;
  }
  // Fails with a reason in `why` when the radio's state can't be made into a channel.
  auto channel = channelOfRadio(core_.snapshot(), name, why);
  if (!channel) {
    tell(tr("Not stored: %1").arg(fromUtf8(why)));
    return;
  }
  if (channel->name.empty()) channel->name = defaultName(*channel);
  const std::size_t index = book_.channels().storeNew(*channel);
  if (save(index)) {
    // Places are counted from one for the user: a channel stored at index 0 is "channel 1".
    tell(tr("Stored as channel %1: %2").arg(index + 1).arg(shownChannel(*channel)),
         tr("Stored as channel %1: %2").arg(index + 1).arg(spokenChannel(*channel)));
  }
}

void MemoriesWindow::storeOver() {
  if (noneSelected(tr("Not stored"))) return;
  // The place, id and old contents are taken before the question, so the recheck afterwards
  // compares against what the question named.
  const std::size_t shownAt = *selected();
  std::string why;
  // What the question names is what is stored, should the radio move
  // while it is asked.
  const auto channel = channelOfRadio(core_.snapshot(), "", why);
  if (!channel) {
    tell(tr("Not stored: %1").arg(fromUtf8(why)));
    return;
  }
  const ChannelList::Id id = book_.channels().idAt(shownAt);
  const MemoryChannel old = book_.channels().at(shownAt);
  if (!confirm_(tr("Store %1 over \"%2\"? It holds %3.")
                    .arg(shownPlace(*channel), fromUtf8(old.name), shownPlace(old)))) {
    return;
  }
  const auto index = stillAsShown(id, old, tr("Not stored"));
  if (!index) return;
  // The name passed to channelOfRadio was empty; the message reads the stored channel back from
  // the list, so it shows whatever name the list kept.
  book_.channels().storeOver(*index, *channel);
  const MemoryChannel& now = book_.channels().at(*index);
  if (save(*index)) tell(tr("Stored over: %1").arg(shownChannel(now)), spokenChannel(now));
}

void MemoriesWindow::recall() {
  if (noneSelected(tr("Nothing recalled"))) return;
  const MemoryChannel channel = book_.channels().at(*selected());
  // Through the operator window when attached, so the recall goes through that window's
  // recallMemory(); otherwise straight to the model.
  const auto refusal = operatorWindow_ != nullptr ? operatorWindow_->recallMemory(channel)
                                                  : recallChannel(core_, channel);
  // A refusal is said here too, where it was asked for (this window may
  // cover the status line); a recall the status line says with its
  // changes, and here it is only shown.
  if (refusal) {
    tell(tr("Not recalled: %1").arg(fromUtf8(*refusal)));
  } else {
    // What the radio is on: with RIT or XIT on, not the channel's own pair.
    std::string why;
    // If the radio's state can't be made into a channel, the recalled channel itself is shown.
    const MemoryChannel now = channelOfRadio(core_.snapshot(), channel.name, why).value_or(channel);
    // Only shown, not announced, because the operator window's status line already says the
    // changes.
    message_->setText(tr("Recalled: %1").arg(shownChannel(now)));
  }
}

void MemoriesWindow::rename() {
  if (noneSelected(tr("Not renamed"))) return;
  const std::size_t index = *selected();
  const std::string name = name_->text().trimmed().toStdString();
  std::string why;
  // An empty name is refused and the focus goes to the name field for it to be typed.
  if (name.empty()) {
    tell(tr("Not renamed: type the new name in the name field first"));
    name_->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!memoryNameFits(name, why)) {
    tell(tr("Not renamed: %1").arg(fromUtf8(why)));
    return;
  }
  // The old name is copied before the rename changes it, for the message.
  const QString old = fromUtf8(book_.channels().at(index).name);
  book_.channels().rename(index, name);
  if (save(index)) tell(tr("Renamed \"%1\" to \"%2\"").arg(old, fromUtf8(name)));
}

void MemoriesWindow::remove() {
  if (noneSelected(tr("Nothing deleted"))) return;
  const std::size_t shownAt = *selected();
  const ChannelList::Id id = book_.channels().idAt(shownAt);
  const MemoryChannel old = book_.channels().at(shownAt);
  if (!confirm_(tr("Delete \"%1\" (%2)?").arg(fromUtf8(old.name), shownPlace(old)))) return;
  // The question may have let the list change; delete only the channel that was asked about.
  const auto index = stillAsShown(id, old, tr("Nothing deleted"));
  if (!index) return;
  book_.channels().remove(*index);
  // After a delete, save() selects the channel that took its place, or the new last one through
  // the clamp in showChannels().
  if (save(*index))
    tell(tr("Deleted: %1").arg(shownChannel(old)), tr("Deleted %1").arg(spokenChannel(old)));
}

// `rows` is the step; a step past either end does nothing and says nothing, as with Ctrl+Up on the
// first row.
void MemoriesWindow::moveBy(int rows) {
  if (noneSelected(tr("Nothing moved"))) return;
  const auto index = selected();
  const auto place = static_cast<std::ptrdiff_t>(*index) + rows;
  if (place < 0 || static_cast<std::size_t>(place) >= book_.channels().size()) return;
  const auto to = static_cast<std::size_t>(place);
  book_.channels().move(*index, to);
  // Saving with `to` keeps the moved channel selected at its new place.
  if (save(to)) {
    const QString name = fromUtf8(book_.channels().at(to).name);
    tell(tr("Moved to place %1: %2").arg(to + 1).arg(name),
         tr("%1 moved to place %2").arg(name).arg(to + 1));
  }
}

void MemoriesWindow::importFile() {
  const QString path = chooseFile_(false);
  if (path.isEmpty()) return;
  lastFolder_ = QFileInfo(path).absolutePath();
  // encodeName() gives the path in the file system's own encoding for the standard-library read.
  const std::string file = QFile::encodeName(path).toStdString();
  std::string error;
  bool missing = false;
  const auto text = readFileUpTo(file, memoryCsvMaxBytes, error, missing);
  if (!text) {
    tell(tr("Nothing imported: %1").arg(fromUtf8(error)));
    return;
  }
  // The size before the import is the row saved as selected afterwards: with ten channels, row 10,
  // the eleventh.
  const std::size_t before = book_.channels().size();
  const MemoryBook::Import import = book_.importText(*text);
  const MemoryCsvRead& read = import.read;
  // A refused file adds nothing, and its reason is told alone.
  if (read.refused) {
    tell(tr("Nothing imported from %1: %2").arg(path, fromUtf8(*read.refused)));
    return;
  }
  const std::size_t added = import.added;
  // %n picks the translated singular or plural form for the count passed.
  QString summary = tr("Imported %n channel(s) from %1 (%2)", "", static_cast<int>(added))
                        .arg(QFileInfo(path).fileName(), fromUtf8(formatName(read.format)));
  if (import.alreadyListed > 0) {
    summary +=
        tr("; %n already in the list, not added again", "", static_cast<int>(import.alreadyListed));
  }
  if (read.emptyChannels > 0) {
    summary += tr("; %n empty channel(s) passed over", "", static_cast<int>(read.emptyChannels));
  }
  if (read.skippedCount > 0) {
    summary += tr("; %n row(s) skipped:", "", static_cast<int>(read.skippedCount));
    // The skipped rows follow on their own lines; the message area scrolls when they don't fit.
    summary += QLatin1Char('\n') + fromUtf8(skippedSummary(read, file)).trimmed();
  }
  // Nothing added means nothing to save; a failed save has already told its error, so the summary
  // is not shown over it.
  if (added > 0 && !save(before)) return;
  tell(summary);
}

void MemoriesWindow::exportFile() {
  QString path = chooseFile_(true);
  if (path.isEmpty()) return;
  // A name without a suffix is a CSV file all the same; say so in its name.
  if (QFileInfo(path).suffix().isEmpty()) {
    path += path.endsWith(QLatin1Char('.')) ? QStringLiteral("csv") : QStringLiteral(".csv");
  }
  lastFolder_ = QFileInfo(path).absolutePath();
  std::string error;
  if (!replaceFile(QFile::encodeName(path).toStdString(), book_.exportText(), error)) {
    tell(tr("Not exported: %1").arg(fromUtf8(error)));
    return;
  }
  tell(tr("Exported %n channel(s) to %1", "", static_cast<int>(book_.channels().size())).arg(path));
}

// Each key must have exactly the modifiers tested: Ctrl+Shift+Up is not taken and goes to the list
// view. A key taken here is not passed on, so Ctrl+Up doesn't also move the list's current row.
bool MemoriesWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() == Qt::ControlModifier;
    if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Delete) {
      remove();
      return true;
    }
    if (ctrl && key->key() == Qt::Key_Up) {
      moveUp();
      return true;
    }
    if (ctrl && key->key() == Qt::Key_Down) {
      moveDown();
      return true;
    }
    if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_F2) {
      // F2 copies the selected channel's name into the field, selected and focused, ready to edit
      // for Rename.
      if (const auto index = selected()) {
        name_->setText(fromUtf8(book_.channels().at(*index).name));
        name_->selectAll();
        name_->setFocus(Qt::ShortcutFocusReason);
      }
      // The key is taken even with nothing selected, and then does nothing.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zarrikon
