#pragma once

#include <QString>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>

#include "core/MemoryBook.h"
#include "core/TuningCore.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;

namespace zarrikon {

class Announcer;
class ChannelListModel;
class OperatorPanel;

// The memories window: the operator's channels as a list, one line each
// (name, frequency, mode, step; read to a screen reader as name, frequency,
// mode), and what can be done with them: store the radio as a new channel or
// over the selected one, recall (Enter, a double-click or the Recall
// button), rename, delete, move, import and export. Below them RIT and XIT,
// switched and set here, shown on the operator window's status line.
//
// Every change to the list is saved to the memories file at once; what
// could not be saved, imported or recalled is said in the window's message
// line, and a recall's refusal on the operator window's status line too.
// Closing the window only hides it.
class MemoriesWindow final : public QWidget {
  Q_OBJECT
 public:
  // The book and the model must outlive the window.
  MemoriesWindow(MemoryBook& book, TuningCore& core, QWidget* parent = nullptr);
  ~MemoriesWindow() override;

  // Ctrl+E in `operatorWindow`, and the entry in its context menu, show
  // this window; a recall goes through that window, whose status line then
  // says which channel it was, or why it was refused.
  void attach(OperatorPanel* operatorWindow);
  // Shows the window and gives it the focus; raises it if shown already.
  void showAndActivate();

  // What asks the user, dialogs unless set otherwise: a file to import from
  // (`save` false) or export to, empty when none was chosen; and whether to
  // go on with what a question describes.
  using FileChooser = std::function<QString(bool save)>;
  void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  using Confirmation = std::function<bool(const QString& question)>;
  void setConfirmation(Confirmation confirm) { confirm_ = std::move(confirm); }

  // The window's operations, as its buttons and keys run them. Each works on
  // the selected channel where it needs one.
  void storeNew();
  void storeOver();
  void recall();
  void rename();
  void remove();
  void moveUp() { moveBy(-1); }
  void moveDown() { moveBy(1); }
  void importFile();
  void exportFile();

  // The selected channel's index, if any. The selection is a channel, not
  // a row: it stays on that channel when others come, go or move (a
  // rigctld client's store or delete), and is cleared, with a word, when
  // the channel itself is deleted elsewhere.
  std::optional<std::size_t> selected() const;
  void select(std::size_t index);
  // What the message line shows.
  QString message() const;

 signals:
  // The words given to screen readers, as they are given.
  void announced(const QString& words);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  // The list as the book holds it, the selection kept on its channel (or
  // at `select`, the row a change of the window's own made).
  void showChannels(std::optional<std::size_t> select = std::nullopt);
  // The view's current row, taken as the selected channel.
  void noteSelection();
  // Where the channel a question showed is now, when it is still as shown;
  // else nothing, and the message line says why nothing was done
  // (`notDone`): another program changed or deleted it while the question
  // waited for its answer.
  std::optional<std::size_t> stillAsShown(ChannelList::Id id, const MemoryChannel& shown,
                                          const QString& notDone);
  // True, having said `notDone` and why, when no channel is selected.
  bool noneSelected(const QString& notDone);
  // The offsets as the model has them, and its refusal, if any, said.
  void offsetDone(const TuningCore::Refusal& refusal);
  // RIT and XIT as the model has them.
  void showOffsets();
  void moveBy(int rows);
  // Saves the change just made to the book; the list is shown again with
  // `select` selected. False, having said why, when the file could not be
  // written (the list in the window is the one in force either way).
  bool save(std::size_t select);
  // Shown in the message line and said once.
  void tell(const QString& shown, const QString& spoken = {});
  void updateButtons();

  MemoryBook& book_;
  TuningCore& core_;
  OperatorPanel* operatorWindow_ = nullptr;
  MemoryBook::ListenerId bookListener_ = 0;
  TuningCore::ListenerId coreListener_ = 0;
  FileChooser chooseFile_;
  Confirmation confirm_;
  // The channel to select when the list is next shown: the one a change
  // of the window's own made or moved.
  std::optional<std::size_t> selectNext_;
  // The selected channel: who it is and what it held when last seen.
  std::optional<ChannelList::Id> selectedId_;
  MemoryChannel selectedChannel_;
  // The view is being shown anew: its passing rows are not a selection.
  bool showing_ = false;
  int shownRows_ = 0;
  // The folder the last import or export was in.
  QString lastFolder_;

  ChannelListModel* model_ = nullptr;
  QListView* list_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* recall_ = nullptr;
  QPushButton* storeNew_ = nullptr;
  QPushButton* storeOver_ = nullptr;
  QPushButton* rename_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* moveUp_ = nullptr;
  QPushButton* moveDown_ = nullptr;
  QPushButton* import_ = nullptr;
  QPushButton* export_ = nullptr;
  QCheckBox* rit_ = nullptr;
  QDoubleSpinBox* ritOffset_ = nullptr;
  QCheckBox* xit_ = nullptr;
  QDoubleSpinBox* xitOffset_ = nullptr;
  QLabel* message_ = nullptr;
  QScrollArea* messageArea_ = nullptr;
  static constexpr int messageLines = 4;
  Announcer* announcer_ = nullptr;
};

}  // namespace zarrikon
