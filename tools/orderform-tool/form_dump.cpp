/*
 * Writes one text line per control in the model, reading its geometry and value through the peer
 * the FormWindow gives for it. Because it goes through the peer, the same output comes from any
 * toolkit. Value chooses the fields that matter for each control kind, and OneLine quotes text and
 * flattens its line breaks so that each control stays on a single line.
 */
#include "form_dump.h"

#include <string>

#include "parser.h"

namespace {

// A value on one line: line breaks written as \n.
std::string OneLine(const std::string& text) {
    // Example: a, CR, LF, b becomes "a\nb" with a literal backslash-n. A CR LF pair counts as one
    // break, and a lone CR or LF is one break each.
    std::string flat = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\r' || text[i] == '\n')
            flat += "\\n";
        else
            flat += text[i];
    }
    return flat + "\"";
}

std::string Value(const tctrl& entry, const ControlPeer& peer) {
    switch (entry.kind) {
        case ControlKind::Label:
        case ControlKind::Button:
            return "caption=" + OneLine(peer.Caption());
        case ControlKind::Edit:
        case ControlKind::Memo:
            return "text=" + OneLine(peer.Text());
        case ControlKind::CheckBox:
            return std::string("checked=") + (peer.Checked() ? "1" : "0") +
                   " caption=" + OneLine(peer.Caption());
        case ControlKind::ListBox:
        case ControlKind::ComboBox: {
            // A negative index means nothing is selected: the item lookup is skipped and
            // selecteditem prints as "".
            const int selected = peer.ItemIndex();
            return "count=" + std::to_string(peer.Count()) +
                   " itemindex=" + std::to_string(selected) +
                   " selecteditem=" + OneLine(selected < 0 ? std::string() : peer.Item(selected));
        }
        case ControlKind::RadioGroup: {
            const int selected = peer.ItemIndex();
            return "itemindex=" + std::to_string(selected) +
                   " selecteditem=" + OneLine(selected < 0 ? std::string() : peer.Item(selected));
        }
        case ControlKind::SpinEdit:
            // A spin edit that has no value prints its minimum.
            return "value=" + std::to_string(peer.Value().value_or(peer.MinValue()));
    }
    // A kind outside the switch gives an empty value, so its line ends after the height and a
    // space.
    return {};
}

}  // namespace

void DumpControlPeers(const FormModel& model, FormWindow& window, std::ostream& out) {
    for (const auto& entry : model.controls) {
        // The peer is dereferenced without a check, so every model entry must have a peer in this
        // window.
        const ControlPeer& peer = *window.Peer(entry);
        const ControlBounds r = peer.Bounds();
        out << ControlKindWord(entry.kind) << " "
            << (entry.name.empty() ? std::string("(no name)") : entry.name)
            << " page=" << entry.page << " left=" << r.left << " top=" << r.top
            << " width=" << r.width << " height=" << r.height << " " << Value(entry, peer) << "\n";
    }
}
