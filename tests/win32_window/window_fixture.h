// A Win32 main window built from definition text, with its boxes answered and recorded, and
// its messages pumped as the program's loop does.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "win32_main_form.h"

struct RecordingBoxes : Win32Boxes {
    std::vector<std::string> log;  // "[title] text"
    std::deque<bool> answers;      // OK when none is left
    std::function<void(const std::string&)> onLog;
    bool Show(HWND, BoxIcon, const std::string& title, const std::string& text, bool) override {
        log.push_back("[" + title + "] " + text);
        if (onLog) onLog(log.back());
        if (answers.empty()) return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

struct WindowUnderTest {
    RecordingBoxes boxes;
    std::unique_ptr<Win32MainForm> form;

    explicit WindowUnderTest(const std::string& definition,
                             std::function<std::uint32_t()> ticks = {}, std::string folder = ".",
                             DesktopDialogs* dialogs = nullptr,
                             std::function<void(EmailDialogWin32&)> presenter = {}) {
        Win32MainForm::Services services;
        services.boxes = &boxes;
        services.tickCount = std::move(ticks);
        services.programFolder = std::move(folder);
        services.dialogs = dialogs;
        services.emailPresenter = std::move(presenter);
        form = std::make_unique<Win32MainForm>(std::move(services));
        form->LoadDefinition(definition);
        form->Show();
        Pump();
    }

    // Everything waiting in the queue, through the program's own key handling.
    void Pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) continue;
            if (form->Window() && form->PreTranslate(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    const tctrl* Entry(const std::string& name) const {
        for (const auto& entry : form->Model().controls)
            if (entry.name == name) return &entry;
        return nullptr;
    }
    HWND Handle(const std::string& name) const { return static_cast<HWND>(Entry(name)->control); }
    Win32Control* Control(const std::string& name) const {
        return form->Builder().Control(Entry(name)->control);
    }

    // A key as the customer presses it on the window that has the focus.
    void Key(WPARAM key) {
        HWND focus = GetFocus();
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
        Pump();
    }

    std::vector<std::string> TakeLog() {
        std::vector<std::string> log;
        log.swap(boxes.log);
        return log;
    }
};
