/*
 * Toolkit-free control rules: clamping spin and radio values, stripping accelerators, fitting
 * labels, default sizes, and list edits. The list edits keep a running UTF-16 count in the peer's
 * itemChars, so each addition is checked against the 64 M limit without recounting the list.
 */
#include "control_rules.h"

#include "script_error.h"

// Example: with min 0 and max 10, 15 gives 10 and -3 gives 0; with min 5 and max 5, 15 stays 15.
int SpinLimit(int value, int min, int max) {
    if (min == max) return value;
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

// Example: with count 3, 7 gives 2 and -5 gives -1; with count 0 any index gives -1.
int RadioIndex(int index, int count) {
    if (index < -1) index = -1;
    if (index >= count) index = count - 1;
    return index;
}

bool RadioGroupRaises(int before, int after) {
    return after != before && after >= 0;
}

// A trailing lone '&' is dropped: "Sa&ve" gives "Save", "A&&B" gives "A&B", "End&" gives "End".
std::string WithoutAccelerator(std::string_view caption) {
    std::string shown;
    shown.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        shown += caption[i];
    }
    return shown;
}

// Example: a right-aligned label at left 100, width 65, refitted to width 40, gets left 125, so
// its right edge stays at 165.
ControlBounds FitLabel(const ControlBounds& before, int width, int height, LabelAlign align) {
    const int left = align == LabelAlign::Right ? before.left + before.width - width : before.left;
    return {left, before.top, width, height};
}

ControlBounds DefaultBounds(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label:
            return {0, 0, 65, 17};
        case ControlKind::Edit:
            return {0, 0, 121, 25};
        case ControlKind::Memo:
            return {0, 0, 185, 89};
        case ControlKind::Button:
            return {0, 0, 75, 25};
        case ControlKind::CheckBox:
            return {0, 0, 97, 17};
        case ControlKind::ListBox:
            return {0, 0, 121, 97};
        case ControlKind::ComboBox:
            return {0, 0, 145, 25};
        case ControlKind::RadioGroup:
            return {0, 0, 185, 105};
        case ControlKind::SpinEdit:
            return {0, 0, 121, 25};
    }
    return {};
}

namespace {

// 64 << 20 is 67,108,864 UTF-16 units.
constexpr std::int64_t kMaxItemChars = std::int64_t{64} << 20;

// The UTF-16 units of UTF-8 text: one per character, two for one beyond the first plane.
std::int64_t Units(std::string_view text) {
    std::int64_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

// A negative itemChars means the count is not yet known: it is then summed over the peer's items,
// and each edit below stores its result back.
std::int64_t ItemChars(ControlPeer& list) {
    if (list.itemChars >= 0) return list.itemChars;
    std::int64_t chars = 0;
    for (int i = 0; i < list.Count(); ++i) chars += Units(list.Item(i));
    return chars;
}

[[noreturn]] void TooLarge() {
    throw ScriptError("The list is too large: it may hold at most 64 M characters");
}

}  // namespace

// The limit is checked before the peer changes, so a throw leaves both the list and its stored
// count as they were.
void AddListItem(ControlPeer& list, const std::string& item) {
    const std::int64_t chars = ItemChars(list) + Units(item);
    if (chars > kMaxItemChars) TooLarge();
    list.itemChars = chars;
    list.AddItem(item);
}

void RemoveListItem(ControlPeer& list, int index) {
    list.itemChars = ItemChars(list) - Units(list.Item(index));
    list.RemoveItem(index);
}

void ReplaceListItems(ControlPeer& list, const std::vector<std::string>& items) {
    std::int64_t chars = 0;
    for (const auto& item : items) chars += Units(item);
    if (chars > kMaxItemChars) TooLarge();
    list.itemChars = chars;
    list.ReplaceItems(items);
}

std::vector<std::string> ListItems(const ControlPeer& list) {
    std::vector<std::string> items;
    const int n = list.Count();
    items.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) items.push_back(list.Item(i));
    return items;
}

void SelectListItem(ControlPeer& list, int index) {
    list.SetItemIndex(index >= 0 && index < list.Count() ? index : -1);
}
