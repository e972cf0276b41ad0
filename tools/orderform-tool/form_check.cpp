#include "form_check.h"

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
    if (QApplication::instance()) return nullptr;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The toolkit's own chatter (runtime folders, the offscreen platform's limits) is no
    // concern of the seller's; real failures still get through.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << "\n";
    });
    static int argc = 1;
    static char name[] = "orderform-tool";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

std::vector<Finding> CheckFormText(const std::string& text) {
    // The window as the customer's program builds it, but no script runs.
    QWidget window;
    window.setFont(DefaultFormFont());
    window.setFixedSize(QtFormBuilder::kClientWidth, QtFormBuilder::kClientHeight);
    auto* pages = new QTabWidget(&window);
    pages->hide();
    QtFormBuilder builder(&window, pages, {});
    DefinitionReading reading = CheckDefinition(text, builder);
    std::vector<Finding> findings = std::move(reading.findings);
    for (auto& f : CheckScripts(reading)) findings.push_back(std::move(f));

    pages->setGeometry(window.rect());
    window.show();
    QApplication::processEvents();
    const auto placed = PlaceControls(reading.model, reading.controlLines);
    for (auto& f : CheckLayout(placed, PageAreas(pages), WindowArea(&window)))
        findings.push_back(std::move(f));
    for (auto& f : CheckLateRightAligns(reading.lateRightAligns, placed))
        findings.push_back(std::move(f));
    SortFindings(findings);
    return findings;
}

int PrintFindings(const std::string& file, const std::vector<Finding>& findings, bool strict,
                  std::ostream& out) {
    int errors = 0, warnings = 0;
    for (const auto& f : findings) {
        const bool error = f.severity == Severity::Error;
        (error ? errors : warnings)++;
        out << file;
        if (f.line > 0) out << ":" << f.line;
        out << ": " << (error ? "error" : "warning") << ": " << f.message << "\n";
    }
    auto count = [](int n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    if (errors == 0 && warnings == 0)
        out << file << ": no problems found\n";
    else
        out << file << ": " << count(errors, "error") << ", " << count(warnings, "warning") << "\n";
    return strict ? errors + warnings : errors;
}
