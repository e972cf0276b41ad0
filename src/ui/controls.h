// The order form's own control classes: Qt widgets that behave as the form language promises
// (self-sizing labels, spin edit limits, radio groups, and the events each kind raises).
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVector>
#include <optional>

class QFocusEvent;

// "&x" shows x (the accelerator), "&&" shows one "&".
QString WithoutAccelerator(const QString& caption);

// Whether a focus-out hands the keyboard focus to another control of the same window. The
// box's own context menu and another window becoming active (a message box, a dialog, another
// program, the window closing) take the focus away only for a while: the box has not been left.
bool LeavesForAnotherControl(const QFocusEvent& event);

// Sizes itself to its caption on one line whenever the caption or font changes; a
// right-aligned label keeps its right edge, any other its left edge.
class OfLabel : public QLabel {
    Q_OBJECT
  public:
    explicit OfLabel(QWidget* parent);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    void SetLabelFont(const QFont& font);
    void SetAlignRight(bool right);
    void SetAlignCenter();

  private:
    void FitToText();
    QString caption_;
    bool right_ = false;
};

// An edit box that tells when the keyboard focus leaves it.
class OfEdit : public QLineEdit {
    Q_OBJECT
  public:
    using QLineEdit::QLineEdit;
  signals:
    void exited();

  protected:
    void focusOutEvent(QFocusEvent* event) override;
};

class OfMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit OfMemo(QWidget* parent);
    // The lines as the memo shows them: a wrapped line counts as several. Laid out at the
    // memo's width whether or not it is on screen yet.
    QStringList DisplayedLines() const;
  signals:
    void exited();

  protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// A push button that takes Enter while it has the focus, as the desktop's buttons do.
class OfButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A list box raises its event when the customer selects an item, by mouse or keyboard.
class OfListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit OfListBox(QWidget* parent);
    // Out of the keyboard's tab order for good.
    void LeaveTabOrder();
  signals:
    void customerClicked();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A titled frame of radio buttons laid out in columns, each filled from top to bottom. It
// raises its event whenever the selected choice changes to another choice, also when a program
// changes it. The group is one Tab stop, entered at the selected choice (or the first); the
// arrow keys select the next or previous choice.
class OfRadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    explicit OfRadioGroup(QWidget* parent);
    void AddItem(const QString& text);
    int Count() const { return static_cast<int>(buttons_.size()); }
    QString Item(int index) const { return items_.value(index); }
    int ItemIndex() const { return index_; }
    void SetItemIndex(int index);  // -1 selects none
    void SetColumns(int columns);
  signals:
    void selectionChanged();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Arrange();
    void UpdateTabStop();
    QStringList items_;
    QVector<QRadioButton*> buttons_;
    int index_ = -1;
    int columns_ = 1;
};

// A spin edit whose limits apply only while they differ, and only to values set or stepped,
// never to a change of the limits themselves.
class OfSpinEdit : public QSpinBox {
    Q_OBJECT
  public:
    explicit OfSpinEdit(QWidget* parent);
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    void SetMinValue(int value) { min_ = value; }
    void SetMaxValue(int value) { max_ = value; }
    int Limit(int value) const;
    void SetLimitedValue(int value);
    // The value, or the lower limit when the text is not an integer.
    int CurrentValue() const;
    // What the text reads as an integer, or none.
    std::optional<int> TypedValue() const;
    void stepBy(int steps) override;
  signals:
    void changed();

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Plain decimal digits: no group separators, whatever the locale, for every value.
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;

  private:
    int min_ = 0;
    int max_ = 0;
    bool everShown_ = false;
    bool programWrite_ = false;
};
