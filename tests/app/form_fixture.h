// A main window built from definition text, with boxes answered and recorded.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <memory>
#include <string>

#include "definition_lines.h"
#include "main_form.h"
#include "qt_form_builder.h"
#include "scripted_dialogs.h"

// Members are destroyed in reverse order, so dialogs, which the form holds by pointer, outlives
// form.
struct FormUnderTest {
    ScriptedDialogService dialogs;
    std::unique_ptr<TForm1> form;

    // Loading, showing and then processing pending events lets show-time work finish before a test
    // inspects the window.
    explicit FormUnderTest(const std::string& definition, std::function<std::uint32_t()> ticks = {},
                           std::string folder = ".") {
        form = std::make_unique<TForm1>(
            TForm1::Services{&dialogs, std::move(ticks), std::move(folder)});
        form->LoadDefinition(definition);
        form->show();
        QApplication::processEvents();
    }

    // Returns the first control whose name matches exactly, or null; static_cast checks nothing,
    // so T must match the widget the definition built.
    template <typename T = QWidget>
    T* Widget(const std::string& name) const {
        for (const auto& entry : form->Model().controls)
            if (entry.name == name) return static_cast<T*>(entry.control);
        return nullptr;
    }

    QStringList TakeLog() {
        QStringList log = dialogs.log;
        dialogs.log.clear();
        return log;
    }
};
