/*
 * Links the form's widgets to the ControlPeer calls, one peer class for each kind of control. Each
 * peer keeps a plain widget pointer, and no peer deletes it. MakeQtControlPeer picks the peer by
 * kind and casts the widget unchecked, so the widget must be of the class its kind names. Text
 * crosses between std::string and QString through ToQt and FromQt. Position, size and the rules of
 * each control stay with the Of widgets and item_lists, and the peers pass calls straight to them.
 */
#include "qt_control_peers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "appearance.h"
#include "controls.h"
#include "item_lists.h"
#include "text_codec.h"

namespace {

// Bounds are the widget's position in its parent's coordinates plus its size. setGeometry moves
// and resizes the widget in one step.
template <typename Widget>
class QtPeer : public ControlPeer {
  public:
    explicit QtPeer(Widget* widget) : w_(widget) {}
    ControlBounds Bounds() const override { return {w_->x(), w_->y(), w_->width(), w_->height()}; }
    void SetBounds(const ControlBounds& b) override {
        w_->setGeometry(b.left, b.top, b.width, b.height);
    }

  protected:
    Widget* w_;
};

// Each font call copies the label's current font, changes one property and hands the font back
// through SetLabelFont. That way the label fits itself to its caption again, and settings made
// earlier are kept.
class LabelPeer : public QtPeer<OfLabel> {
  public:
    using QtPeer::QtPeer;
    std::string Caption() const override { return FromQt(w_->Caption()); }
    void SetCaption(const std::string& text) override { w_->SetCaption(ToQt(text)); }
    void SetFontName(const std::string& name) override {
        QFont font = w_->font();
        font.setFamily(MapFontFamily(ToQt(name)));
        w_->SetLabelFont(font);
    }
    void SetFontHeight(int height) override {
        QFont font = w_->font();
        ApplyFontHeight(font, height);
        w_->SetLabelFont(font);
    }
    void SetBold() override {
        QFont font = w_->font();
        font.setBold(true);
        w_->SetLabelFont(font);
    }
    void SetColour(int value) override {
        QPalette palette = w_->palette();
        palette.setColor(QPalette::WindowText, MapColour(value));
        w_->setPalette(palette);
    }
    // Center has its own call. Left and Right both go through SetAlignRight, with a flag that says
    // which edge stays put.
    void SetAlign(LabelAlign align) override {
        if (align == LabelAlign::Center)
            w_->SetAlignCenter();
        else
            w_->SetAlignRight(align == LabelAlign::Right);
    }
};

class EditPeer : public QtPeer<OfEdit> {
  public:
    using QtPeer::QtPeer;
    std::string Text() const override { return FromQt(w_->text()); }
    void SetText(const std::string& text) override { w_->setText(ToQt(text)); }
    void SetReadOnly(bool on) override { w_->setReadOnly(on); }
};

class MemoPeer : public QtPeer<OfMemo> {
  public:
    using QtPeer::QtPeer;
    // The text is read as the memo shows it, so a line wrapped across two display lines comes back
    // as two lines joined by CRLF.
    std::string Text() const override { return FromQt(w_->DisplayedLines().join("\r\n")); }
    void SetText(const std::string& text) override {
        // Each CRLF becomes one newline before the text reaches the widget. A lone CR is left as
        // it is.
        w_->setPlainText(ToQt(text).replace("\r\n", "\n"));
    }
    void AppendLine(const std::string& line) override { w_->appendPlainText(ToQt(line)); }
    void SetReadOnly(bool on) override { w_->setReadOnly(on); }
    // On means the bar is always shown and off means never shown; nothing here shows a bar only
    // when it is needed.
    void SetScrollBars(bool horizontal, bool vertical) override {
        w_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
        w_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
};

class ButtonPeer : public QtPeer<QPushButton> {
  public:
    using QtPeer::QtPeer;
    std::string Caption() const override { return FromQt(w_->text()); }
    void SetCaption(const std::string& text) override { w_->setText(ToQt(text)); }
};

class CheckBoxPeer : public QtPeer<QCheckBox> {
  public:
    using QtPeer::QtPeer;
    std::string Caption() const override { return FromQt(w_->text()); }
    void SetCaption(const std::string& text) override { w_->setText(ToQt(text)); }
    bool Checked() const override { return w_->isChecked(); }
    // QCheckBox::toggled raises the click for a change of state.
    void SetChecked(bool on) override { w_->setChecked(on); }
};

// List boxes and combo boxes alike.
class ListPeer : public QtPeer<QWidget> {
  public:
    using QtPeer::QtPeer;
    int Count() const override { return item_lists::Count(w_); }
    std::string Item(int index) const override { return FromQt(item_lists::Item(w_, index)); }
    int ItemIndex() const override { return item_lists::Selected(w_); }
    void SetItemIndex(int index) override { item_lists::Select(w_, index); }
    void AddItem(const std::string& item) override { item_lists::Add(w_, ToQt(item)); }
    void RemoveItem(int index) override { item_lists::Remove(w_, index); }
    void ReplaceItems(const std::vector<std::string>& items) override {
        QStringList list;
        list.reserve(static_cast<qsizetype>(items.size()));
        for (const auto& item : items) list << ToQt(item);
        item_lists::Replace(w_, list);
    }
    // Only a list box can leave the tab order, so for a combo box this call does nothing.
    void LeaveTabOrder() override {
        if (auto* list = qobject_cast<OfListBox*>(w_)) list->LeaveTabOrder();
    }
};

class RadioGroupPeer : public QtPeer<OfRadioGroup> {
  public:
    using QtPeer::QtPeer;
    std::string Caption() const override { return FromQt(w_->title()); }
    void SetCaption(const std::string& text) override { w_->setTitle(ToQt(text)); }
    int Count() const override { return w_->Count(); }
    std::string Item(int index) const override { return FromQt(w_->Item(index)); }
    int ItemIndex() const override { return w_->ItemIndex(); }
    void SetItemIndex(int index) override { w_->SetItemIndex(index); }
    void AddItem(const std::string& item) override { w_->AddItem(ToQt(item)); }
    void SetColumns(int columns) override { w_->SetColumns(columns); }
};

// Value gives TypedValue, which is empty when the text is not an integer. It never gives
// CurrentValue's fallback to the lower limit. SetValue applies the limits, but the limit setters
// only store the new limit and leave the current value as it is.
class SpinEditPeer : public QtPeer<OfSpinEdit> {
  public:
    using QtPeer::QtPeer;
    std::optional<int> Value() const override { return w_->TypedValue(); }
    void SetValue(int value) override { w_->SetLimitedValue(value); }
    int MinValue() const override { return w_->MinValue(); }
    int MaxValue() const override { return w_->MaxValue(); }
    void SetMinValue(int value) override { w_->SetMinValue(value); }
    void SetMaxValue(int value) override { w_->SetMaxValue(value); }
};

}  // namespace

// The kind alone chooses the cast. ListBox and ComboBox share one peer, which needs no cast.
std::unique_ptr<ControlPeer> MakeQtControlPeer(ControlKind kind, QWidget* widget) {
    switch (kind) {
        case ControlKind::Label:
            return std::make_unique<LabelPeer>(static_cast<OfLabel*>(widget));
        case ControlKind::Edit:
            return std::make_unique<EditPeer>(static_cast<OfEdit*>(widget));
        case ControlKind::Memo:
            return std::make_unique<MemoPeer>(static_cast<OfMemo*>(widget));
        case ControlKind::Button:
            return std::make_unique<ButtonPeer>(static_cast<QPushButton*>(widget));
        case ControlKind::CheckBox:
            return std::make_unique<CheckBoxPeer>(static_cast<QCheckBox*>(widget));
        case ControlKind::ListBox:
        case ControlKind::ComboBox:
            return std::make_unique<ListPeer>(widget);
        case ControlKind::RadioGroup:
            return std::make_unique<RadioGroupPeer>(static_cast<OfRadioGroup*>(widget));
        case ControlKind::SpinEdit:
            return std::make_unique<SpinEditPeer>(static_cast<OfSpinEdit*>(widget));
    }
    // This is reached only for a kind that none of the cases above handles.
    return nullptr;
}
