/*
 * Reads a form from its built Qt widgets: each control's geometry and caption for the layout
 * check, the one area all pages share, and the window's size. Each entry's `control` pointer is
 * taken as the QWidget the builder made for it. SavePageShots fills the shared page-shot
 * callbacks: it switches tabs with signals blocked and grabs the whole window for each picture.
 */
#include "form_pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include "controls.h"
#include "definition_check.h"
#include "page_shots.h"
#include "text_codec.h"

namespace {

QWidget* Widget(const tctrl& entry) {
    return static_cast<QWidget*>(entry.control);
}

// Only the kinds that show a caption have one; the casts rely on the widget class the builder
// makes for each kind.
std::string Caption(const tctrl& entry) {
    QWidget* w = Widget(entry);
    switch (entry.kind) {
        case ControlKind::Label:
            return FromQt(static_cast<OfLabel*>(w)->Caption());
        case ControlKind::Button:
            return FromQt(static_cast<QPushButton*>(w)->text());
        case ControlKind::CheckBox:
            return FromQt(static_cast<QCheckBox*>(w)->text());
        case ControlKind::RadioGroup:
            return FromQt(static_cast<OfRadioGroup*>(w)->title());
        default:
            return {};
    }
}

}  // namespace

std::vector<PlacedControl> PlaceControls(const FormModel& model, const std::vector<int>& lines) {
    std::vector<PlacedControl> placed;
    for (std::size_t i = 0; i < model.controls.size(); ++i) {
        const tctrl& entry = model.controls[i];
        // geometry() is relative to the widget's parent, which is the page or the window, matching
        // the page or window areas it is checked against.
        const QRect r = Widget(entry)->geometry();
        placed.push_back({i < lines.size() ? lines[i] : 0, entry.kind, entry.name, Caption(entry),
                          entry.page, r.x(), r.y(), r.width(), r.height()});
    }
    return placed;
}

std::vector<AreaSize> PageAreas(QTabWidget* pages) {
    // Every page shows in the same place below the tabs; a page never shown has not been laid
    // out yet (the toolkit gives it a default size), so the page showing now measures them all.
    std::vector<AreaSize> areas;
    QWidget* shown = pages->currentWidget();
    if (!shown) return areas;
    // The page's corner is taken in the top-level window's coordinates, the same frame the window
    // area uses.
    const QPoint origin = shown->mapTo(pages->window(), QPoint(0, 0));
    // Example: with three tabs and the shown page 400x300 at (4, 26), all three entries are
    // 400x300 at (4, 26).
    areas.assign(static_cast<std::size_t>(pages->count()),
                 {shown->width(), shown->height(), origin.x(), origin.y()});
    return areas;
}

AreaSize WindowArea(QWidget* window) {
    return {window->width(), window->height()};
}

std::vector<std::string> SavePageShots(QWidget* window, QTabWidget* pages,
                                       const std::string& folder, std::string& error) {
    PageShotWindow shots;
    // A hidden tab widget counts as no pages, so a single shot of the whole window is taken.
    shots.pageCount = pages->isHidden() ? 0 : pages->count();
    shots.currentPage = pages->currentIndex();
    // Showing a page for the picture is no page change of the customer's.
    shots.showPage = [pages](int page) {
        // The blocker suppresses the tab widget's signals for the switch and lifts them at scope
        // end, so no page-change handler runs.
        const QSignalBlocker blocker(pages);
        pages->setCurrentIndex(page);
    };
    shots.save = [window](const std::string& path) {
        // Lets the page switch be painted before the window is grabbed.
        QApplication::processEvents();
        return window->grab().save(ToQt(path), "PNG");
    };
    return SavePageShots(shots, folder, error);
}
