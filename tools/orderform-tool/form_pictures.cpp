#include "form_pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include "controls.h"
#include "definition_check.h"
#include "text_codec.h"

namespace {

QWidget* Widget(const tctrl& entry) {
    return static_cast<QWidget*>(entry.control);
}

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
    const QPoint origin = shown->mapTo(pages->window(), QPoint(0, 0));
    areas.assign(static_cast<std::size_t>(pages->count()),
                 {shown->width(), shown->height(), origin.x(), origin.y()});
    return areas;
}

AreaSize WindowArea(QWidget* window) {
    return {window->width(), window->height()};
}

std::vector<std::string> SavePageShots(QWidget* window, QTabWidget* pages,
                                       const std::string& folder, std::string& error) {
    std::vector<std::string> written;
    if (!QDir().mkpath(ToQt(folder))) {
        error = "cannot make the folder " + folder;
        return written;
    }
    auto save = [&](const std::string& name) {
        QApplication::processEvents();
        const std::string path = folder + "/" + name;
        if (!window->grab().save(ToQt(path), "PNG")) {
            error = "cannot write " + path;
            return false;
        }
        written.push_back(path);
        return true;
    };
    if (pages->count() == 0 || pages->isHidden()) {
        save("window.png");
        return written;
    }
    // Showing a page for the picture is no page change of the customer's.
    const QSignalBlocker blocker(pages);
    const int shown = pages->currentIndex();
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        if (!save("page-" + std::to_string(i) + ".png")) break;
    }
    pages->setCurrentIndex(shown);
    return written;
}
