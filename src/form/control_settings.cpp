/*
 * Applies one key of a control record to a freshly made peer. The four position keys come first
 * for every kind: each reads the peer's current bounds and changes one side, so keys build on the
 * defaults and on earlier keys. Other keys act per kind, and a key a kind does not use is ignored.
 */
#include "control_settings.h"

#include "control_rules.h"

void ApplyControlSetting(ControlPeer& peer, ControlKind kind, ControlKey key,
                         const ControlValue& value) {
    const int n = value.number;
    switch (key) {
        case ControlKey::Left:
        case ControlKey::Top:
        case ControlKey::Width:
        case ControlKey::Height: {
            ControlBounds bounds = peer.Bounds();
            if (key == ControlKey::Left) bounds.left = n;
            if (key == ControlKey::Top) bounds.top = n;
            if (key == ControlKey::Width) bounds.width = n;
            if (key == ControlKey::Height) bounds.height = n;
            peer.SetBounds(bounds);
            // A list box of no width or height leaves the tab order, for good.
            if (kind == ControlKind::ListBox &&
                (key == ControlKey::Width || key == ControlKey::Height) && n == 0)
                peer.LeaveTabOrder();
            return;
        }
        default:
            break;
    }

    switch (kind) {
        case ControlKind::Label:
            if (key == ControlKey::Caption) peer.SetCaption(value.text);
            if (key == ControlKey::FontName) peer.SetFontName(value.text);
            if (key == ControlKey::FontHeight) peer.SetFontHeight(n);
            // Bold takes no value: the key's presence alone sets it.
            if (key == ControlKey::Bold) peer.SetBold();
            if (key == ControlKey::Color) peer.SetColour(n);
            // Only "right" and "center" change the alignment; any other text leaves the current
            // one.
            if (key == ControlKey::Align) {
                if (value.text == "right")
                    peer.SetAlign(LabelAlign::Right);
                else if (value.text == "center")
                    peer.SetAlign(LabelAlign::Center);
            }
            return;
        case ControlKind::Edit:
            if (key == ControlKey::Text) peer.SetText(value.text);
            if (key == ControlKey::ReadOnly) peer.SetReadOnly(value.flag);
            return;
        case ControlKind::Memo:
            if (key == ControlKey::Line) peer.AppendLine(value.text);
            if (key == ControlKey::ReadOnly) peer.SetReadOnly(value.flag);
            // "horizontal" gives (true, false), "vertical" (false, true), "both" (true, true), and
            // any other text neither.
            if (key == ControlKey::ScrollBars)
                peer.SetScrollBars(value.text == "horizontal" || value.text == "both",
                                   value.text == "vertical" || value.text == "both");
            return;
        case ControlKind::Button:
            if (key == ControlKey::Caption) peer.SetCaption(value.text);
            return;
        case ControlKind::CheckBox:
            if (key == ControlKey::Caption) peer.SetCaption(value.text);
            if (key == ControlKey::Checked) peer.SetChecked(value.flag);
            return;
        case ControlKind::ListBox:
            // Each Line key adds one item, in the record's order.
            if (key == ControlKey::Line) peer.AddItem(value.text);
            return;
        case ControlKind::ComboBox:
            // The first item shows.
            if (key == ControlKey::Line) {
                // Setting index 0 after every line keeps the first item selected however many
                // lines follow.
                peer.AddItem(value.text);
                peer.SetItemIndex(0);
            }
            return;
        case ControlKind::RadioGroup:
            if (key == ControlKey::Caption) peer.SetCaption(value.text);
            if (key == ControlKey::Columns) peer.SetColumns(n);
            // The first choice is selected.
            if (key == ControlKey::Line) {
                peer.AddItem(value.text);
                peer.SetItemIndex(0);
            }
            return;
        case ControlKind::SpinEdit:
            // The value is clamped by the limits in force when this key is read: a Value before
            // the MinValue or MaxValue keys is checked against the earlier limits, and later limit
            // keys do not re-clamp it. Example: with limits 0 to 10, Value 50 gives 10.
            if (key == ControlKey::Value)
                peer.SetValue(SpinLimit(n, peer.MinValue(), peer.MaxValue()));
            if (key == ControlKey::MinValue) peer.SetMinValue(n);
            if (key == ControlKey::MaxValue) peer.SetMaxValue(n);
            return;
    }
}
