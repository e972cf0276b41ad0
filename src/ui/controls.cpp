/*
 * Wraps Qt widgets as the form's controls, with their rules in control_rules.h. The label sizes
 * itself through FitLabel whenever its caption or font changes. The edit, memo and spin edit emit
 * exited only when focus goes to another control. The radio group checks and unchecks its buttons
 * itself, keeps one selected index, one tab stop and arrow-key movement round the group. The spin
 * edit keeps Qt's range at the full int range and applies its own limits through SpinLimit.
 */
#include "controls.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <climits>

#include "control_rules.h"
#include "text_codec.h"

QString WithoutAccelerator(const QString& caption) {
    return ToQt(WithoutAccelerator(FromQt(caption)));
}

// Focus lost to a popup or to another window does not count as leaving, so opening a menu or
// switching windows does not raise exited; every other reason, such as Tab or a mouse click, does.
bool LeavesForAnotherControl(const QFocusEvent& event) {
    switch (event.reason()) {
        case Qt::PopupFocusReason:
        case Qt::ActiveWindowFocusReason:
            return false;
        default:
            return true;
    }
}

// ---- label

OfLabel::OfLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(0);
    setIndent(0);
}

void OfLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    // The displayed text has its accelerator marks removed, while caption_ keeps them.
    setText(WithoutAccelerator(caption));
    FitToText();
}

void OfLabel::SetLabelFont(const QFont& f) {
    setFont(f);
    FitToText();
}

void OfLabel::SetAlignRight(bool right) {
    // right_ is what FitToText passes to FitLabel; SetAlignCenter clears it, so a centred label is
    // fitted as a left-aligned one.
    right_ = right;
    setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
}

void OfLabel::SetAlignCenter() {
    right_ = false;
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void OfLabel::FitToText() {
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(text());
    const int height = metrics.height();
    // The current bounds, the text's width and one line's height go to FitLabel, whose result
    // becomes the new geometry.
    const ControlBounds fitted = FitLabel({x(), y(), this->width(), this->height()}, width, height,
                                          right_ ? LabelAlign::Right : LabelAlign::Left);
    setGeometry(fitted.left, fitted.top, fitted.width, fitted.height);
}

// ---- edit and memo

void OfEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (LeavesForAnotherControl(*event)) emit exited();
}

OfMemo::OfMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves focus to the next control instead of inserting a tab character.
    setTabChangesFocus(true);
}

QStringList OfMemo::DisplayedLines() const {
    // The document lays a block out only once the memo is on screen, so a memo on a page not
    // yet visited would give its lines unwrapped: lay each block out here, at the width the
    // text gets inside the frame, the scroll bar and the document's margins.
    int width = contentsRect().width();
    // The scroll bar takes width only when its policy is always-on; under the constructor's policy
    // nothing is subtracted.
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        width -= verticalScrollBar()->sizeHint().width();
    const qreal lineWidth =
        std::max<qreal>(static_cast<qreal>(width) - 2 * document()->documentMargin(), 1);
    const QTextOption option = document()->defaultTextOption();
    QStringList lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QTextLayout layout(text, document()->defaultFont());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(lineWidth);
        layout.endLayout();
        // A block laid out as one line, or an empty block, is kept as it is.
        if (layout.lineCount() <= 1) {
            lines << text;
            continue;
        }
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    // The empty line after a final line break is not a line of the memo.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void OfMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (LeavesForAnotherControl(*event)) emit exited();
}

// ---- button

void OfButton::keyPressEvent(QKeyEvent* event) {
    // Only Return or Enter without modifiers clicks the button; other keys go to QPushButton.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// ---- list box

OfListBox::OfListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Both mouse clicks and keyboard moves (below) emit customerClicked.
    connect(this, &QListWidget::itemClicked, this, [this] { emit customerClicked(); });
}

void OfListBox::LeaveTabOrder() {
    setFocusPolicy(Qt::NoFocus);
}

void OfListBox::keyPressEvent(QKeyEvent* event) {
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    // Only keys that move the current row emit customerClicked.
    if (currentRow() != before) emit customerClicked();
}

// ---- radio group

OfRadioGroup::OfRadioGroup(QWidget* parent) : QGroupBox(parent) {}

void OfRadioGroup::AddItem(const QString& text) {
    items_ << text;
    auto* button = new QRadioButton(text, this);
    // With auto-exclusion off, SetItemIndex alone decides which button is checked.
    button->setAutoExclusive(false);
    button->installEventFilter(this);
    const int index = static_cast<int>(buttons_.size());
    connect(button, &QRadioButton::clicked, this, [this, index] {
        // Clicking the selected choice keeps it selected.
        SetItemIndex(index);
    });
    buttons_.push_back(button);
    // A button added after the group is shown would stay hidden without this.
    if (isVisible()) button->show();
    UpdateTabStop();
    Arrange();
}

void OfRadioGroup::SetItemIndex(int index) {
    index = RadioIndex(index, Count());
    // The checks are set before the early return, so a click that unchecked the selected choice
    // checks it again.
    for (int i = 0; i < Count(); ++i) buttons_[i]->setChecked(i == index);
    if (index == index_) return;
    const int before = index_;
    index_ = index;
    UpdateTabStop();
    // Whether the change is reported is decided by RadioGroupRaises from the old and new index.
    if (RadioGroupRaises(before, index)) emit selectionChanged();
}

void OfRadioGroup::UpdateTabStop() {
    // Tab reaches the group once, at its selected choice, or at the first when none is.
    const int entry = index_ >= 0 ? index_ : 0;
    for (int i = 0; i < Count(); ++i)
        buttons_[i]->setFocusPolicy(i == entry ? Qt::StrongFocus : Qt::ClickFocus);
}

bool OfRadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QGroupBox::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    int step = 0;
    if (key == Qt::Key_Down || key == Qt::Key_Right) step = 1;
    if (key == Qt::Key_Up || key == Qt::Key_Left) step = -1;
    const int at = static_cast<int>(buttons_.indexOf(static_cast<QRadioButton*>(watched)));
    // Non-arrow keys and events for objects that are not its buttons go on as usual.
    if (step == 0 || at < 0) return QGroupBox::eventFilter(watched, event);
    // The arrows select the next choice round the group, and the selection raises the click.
    const int next = (at + step + Count()) % Count();
    buttons_[next]->setFocus(Qt::TabFocusReason);
    SetItemIndex(next);
    return true;
}

void OfRadioGroup::SetColumns(int columns) {
    // Zero or negative counts become one, which keeps Arrange from dividing by zero.
    columns_ = columns < 1 ? 1 : columns;
    Arrange();
}

void OfRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    Arrange();
}

void OfRadioGroup::Arrange() {
    const int count = Count();
    if (count == 0) return;
    // Buttons fill column by column: 5 items in 2 columns give 3 rows, and item 3 lands in column
    // 1, row 0.
    const int rows = (count + columns_ - 1) / columns_;
    const QFontMetrics metrics(font());
    // Leaves room for the group box's title above the first row.
    const int top = metrics.height() + 2;
    const int left = 8;
    const int columnWidth = (width() - 2 * left) / columns_;
    const int rowHeight = (height() - top - 4) / rows;
    for (int i = 0; i < count; ++i) {
        const int column = i / rows, row = i % rows;
        const int buttonHeight = std::max(metrics.height() + 4, 1);
        const int y = top + row * rowHeight + (rowHeight - buttonHeight) / 2;
        buttons_[i]->setGeometry(left + column * columnWidth, y, std::max(columnWidth, 1),
                                 buttonHeight);
    }
}

// ---- spin edit

OfSpinEdit::OfSpinEdit(QWidget* parent) : QSpinBox(parent) {
    // Qt's range is the full int range so that Qt never clamps; min_ and max_ are applied through
    // Limit.
    setRange(INT_MIN, INT_MAX);
    setSingleStep(1);
    setValue(0);
    connect(this, &QSpinBox::textChanged, this, [this] {
        // Program writes made before the spin edit was first shown are not reported; typing, and
        // program writes after showing, are.
        if (!programWrite_ || everShown_) emit changed();
    });
}

int OfSpinEdit::Limit(int value) const {
    return SpinLimit(value, min_, max_);
}

void OfSpinEdit::SetLimitedValue(int value) {
    programWrite_ = true;
    setValue(Limit(value));
    programWrite_ = false;
}

int OfSpinEdit::CurrentValue() const {
    // Text that does not parse as an integer counts as min_.
    return TypedValue().value_or(min_);
}

std::optional<int> OfSpinEdit::TypedValue() const {
    bool ok = false;
    const int value = cleanText().trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

void OfSpinEdit::stepBy(int steps) {
    // The sum is taken in long long, so stepping past INT_MAX or INT_MIN is clamped instead of
    // overflowing, and then limited.
    const long long next = static_cast<long long>(CurrentValue()) + steps;
    setValue(Limit(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX))));
    selectAll();
}

void OfSpinEdit::focusOutEvent(QFocusEvent* event) {
    QSpinBox::focusOutEvent(event);
    if (!LeavesForAnotherControl(*event)) return;
    // A typed value outside the limits is brought into them only when focus goes to another
    // control.
    const int value = CurrentValue();
    if (Limit(value) != value) setValue(Limit(value));
}

QString OfSpinEdit::textFromValue(int value) const {
    return QString::number(value);
}

int OfSpinEdit::valueFromText(const QString& text) const {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Unparseable text becomes min_, as in CurrentValue.
    return ok ? value : min_;
}

void OfSpinEdit::showEvent(QShowEvent* event) {
    QSpinBox::showEvent(event);
    everShown_ = true;
}
