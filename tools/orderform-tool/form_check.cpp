/*
 * Checks a form definition against the customer's window built with Qt, offscreen unless the user
 * picks another platform. The definition and script checks run first, while the builder creates
 * the real widgets. Then the window is shown and events are processed so the geometry is settled
 * before controls and pages are measured. StartToolkit hands out the QApplication as an owner that
 * must outlive every CheckFormText call. LayoutChecked is true here without condition, because
 * this build measures the layout each time.
 */
#include "form_check.h"
#include "qt_application.h"

#include <QApplication>
#include <QTabWidget>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "appearance.h"
#include "definition_check.h"
#include "form_pictures.h"
#include "layout_check.h"
#include "qt_form_builder.h"
#include "script_check.h"

std::unique_ptr<QApplication> StartApplication() {
    // A running application is reused; returning nullptr leaves the caller nothing new to own.
    if (QApplication::instance()) return nullptr;
    // The offscreen platform is set only when the variable is unset (overwrite flag aside), so a
    // platform the user chose is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The toolkit's own chatter (runtime folders, the offscreen platform's limits) is no
    // concern of the seller's; real failures still get through.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << "\n";
    });
    // QApplication keeps references to argc and argv for as long as it lives, so they are static
    // rather than locals of this call.
    static int argc = 1;
    static char name[] = "orderform-tool";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

bool LayoutChecked() {
    return true;
}

// The unique_ptr converts with its deleter, so dropping the last copy of the shared_ptr destroys
// the QApplication.
std::shared_ptr<void> StartToolkit() {
    return StartApplication();
}

std::vector<Finding> CheckFormText(const std::string& text) {
    // The window as the customer's program builds it, but no script runs.
    QWidget window;
    window.setFont(DefaultFormFont());
    // The same client size as the customer's program, so measured positions match what the
    // customer gets.
    window.setFixedSize(QtFormBuilder::kClientWidth, QtFormBuilder::kClientHeight);
    auto* pages = new QTabWidget(&window);
    pages->hide();
    QtFormBuilder builder(&window, pages, {});
    DefinitionReading reading = CheckDefinition(text, builder);
    std::vector<Finding> findings = std::move(reading.findings);
    for (auto& f : CheckScripts(reading)) findings.push_back(std::move(f));

    // The tab widget is sized to the whole window before the first show, so the page areas are
    // measured inside the window's size.
    pages->setGeometry(window.rect());
    window.show();
    // Lets the show and the resulting layout run, so the geometry read next is the settled one
    // rather than a default.
    QApplication::processEvents();
    const auto placed = PlaceControls(reading.model, reading.controlLines);
    for (auto& f : CheckLayout(placed, PageAreas(pages), WindowArea(&window)))
        findings.push_back(std::move(f));
    for (auto& f : CheckLateRightAligns(reading.lateRightAligns, placed))
        findings.push_back(std::move(f));
    SortFindings(findings);
    return findings;
}
