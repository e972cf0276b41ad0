// The Windows tool's check: the definition and its scripts, and the layout measured on the
// customer's Win32 window, built hidden without running any script. Windows need a desktop:
// without one (Wine with no display) the layout is left unchecked and the summary says so.
#include "definition_check.h"
#include "form_check.h"
#include "layout_check.h"
#include "script_check.h"
#include "win32_main_form.h"

namespace {

bool layoutChecked = false;

// Boxes nobody sees: the check reports its findings itself.
class NoBoxes : public Win32Boxes {
  public:
    bool Show(HWND, BoxIcon, const std::string&, const std::string&, bool) override {
        return true;
    }
};

std::vector<PlacedControl> PlaceControls(Win32FormBuilder& builder, const FormModel& model,
                                         const std::vector<int>& lines) {
    std::vector<PlacedControl> placed;
    for (std::size_t i = 0; i < model.controls.size(); ++i) {
        const tctrl& entry = model.controls[i];
        const Win32Control* control = builder.Control(entry.control);
        if (!control) continue;
        const ControlBounds r = control->Bounds();
        placed.push_back({i < lines.size() ? lines[i] : 0, entry.kind, entry.name,
                          control->Caption(),
                          entry.page, r.left, r.top, r.width, r.height});
    }
    return placed;
}

// Every page shows in the same place below the tabs, in the form's pixels.
std::vector<AreaSize> PageAreas(Win32FormBuilder& builder, HWND window) {
    std::vector<AreaSize> areas;
    if (builder.PageCount() == 0) return areas;
    HWND page = builder.Page(0);
    RECT client{};
    GetClientRect(page, &client);
    POINT origin{0, 0};
    MapWindowPoints(page, window, &origin, 1);
    const auto unscale = [&builder](LONG v) { return MulDiv(v, 96, builder.Dpi()); };
    areas.assign(static_cast<std::size_t>(builder.PageCount()),
                 {unscale(client.right), unscale(client.bottom), unscale(origin.x),
                  unscale(origin.y)});
    return areas;
}

}  // namespace

bool LayoutChecked() {
    return layoutChecked;
}

std::shared_ptr<void> StartToolkit() {
    return nullptr;
}

std::vector<Finding> CheckFormText(const std::string& text) {
    NoBoxes boxes;
    Win32MainForm form({&boxes, {}, ".", false, nullptr, {}, true});
    layoutChecked = form.Window() != nullptr;
    NullFormBuilder nullBuilder;
    FormBuilder& builder =
        layoutChecked ? static_cast<FormBuilder&>(form.Builder()) : nullBuilder;
    DefinitionReading reading = CheckDefinition(text, builder);
    std::vector<Finding> findings = std::move(reading.findings);
    for (auto& f : CheckScripts(reading)) findings.push_back(std::move(f));
    if (layoutChecked) {
        const auto placed = PlaceControls(form.Builder(), reading.model, reading.controlLines);
        const SIZE client = form.Builder().ClientSize();
        for (auto& f : CheckLayout(placed, PageAreas(form.Builder(), form.Window()),
                                   {static_cast<int>(client.cx), static_cast<int>(client.cy)}))
            findings.push_back(std::move(f));
        for (auto& f : CheckLateRightAligns(reading.lateRightAligns, placed))
            findings.push_back(std::move(f));
    }
    SortFindings(findings);
    return findings;
}
