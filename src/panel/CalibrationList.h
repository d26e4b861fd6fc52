#pragma once

#include <QListWidget>

class QAbstractButton;

namespace zarrikon {

// The calibration list of the operator panel: a list one entry high that
// shows its current entry in full, without scroll bars. The mouse wheel (one
// entry per notch), the arrow keys and two small arrow buttons move between
// the entries and select the one shown, but apply nothing: a trim step is a
// deliberate act. A mouse click on the entry, or Return, Enter or Space,
// selects it and emits entryClicked(). So does a selection made from
// outside, by a reader's Toggle on an entry or its selection interface: a
// reader's selection is the operator's choice, as a click is.
class CalibrationList final : public QListWidget {
  Q_OBJECT
 public:
  explicit CalibrationList(QWidget* parent = nullptr);

  void setEntries(const QStringList& entries);
  // The room one entry has: the whole visible row.
  QSize entrySize() const;

  // Shows and selects the entry `delta` rows away from the one shown now,
  // staying within the list.
  void showNeighbour(int delta);

  QAbstractButton* previousButton() const { return previous_; }
  QAbstractButton* nextButton() const { return next_; }

 signals:
  // The operator clicked the shown entry; it is selected by now.
  void entryClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void clickItem(QListWidgetItem* item);
  int shownRow() const;

  QAbstractButton* previous_ = nullptr;
  QAbstractButton* next_ = nullptr;
  int wheelRemainder_ = 0;
  // Above zero while the list itself moves the selection: its own events,
  // the arrows, the wheel.
  int ownMoves_ = 0;
  void selectionMoved(const QItemSelection& selected, const QItemSelection& deselected);
};

}  // namespace zarrikon
