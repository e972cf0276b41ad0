// Builds the order form's window on the Windows common controls as the definition reader hands
// over its keys: a tab control with each page a child dialog above it, and the controls on the
// pages or on the window itself, all sized in the form's pixels scaled to the monitor's DPI.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "control_rules.h"
#include "form_builder.h"
#include "win32_controls.h"

class Win32FormBuilder : public FormBuilder {
  public:
    struct Hooks {
        std::function<void(int tag)> controlEvent;        // a control raised its event
        std::function<void(const std::string&)> caption;  // the window caption changed
        std::function<void(const std::string&)> error;    // a failure no script caught
    };

    // `window` is the main window; the builder makes the tab control in it.
    Win32FormBuilder(HWND window, Hooks hooks);
    ~Win32FormBuilder() override;

    void SetWindowWidth(int width) override;
    void SetWindowHeight(int height) override;
    void SetWindowCaption(const std::string& caption) override;
    void SetTabWidth(int width) override;
    void AddPage(const std::string& caption) override;
    void* CreateControl(ControlKind kind, int page, int tag) override;
    void SetControl(void* control, ControlKind kind, ControlKey key,
                    const ControlValue& value) override;

    Win32Control* Control(void* control) const;
    Win32Control* ControlOfWindow(HWND window) const;
    HWND Tabs() const { return tabs_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    int CurrentPage() const;
    HWND Page(int page) const { return pages_.at(static_cast<std::size_t>(page)); }
    // Shows `page` as the customer's tab click does (the page script is the caller's).
    void ShowPage(int page);
    // The page whose tab caption marks `key` as its accelerator ("&x"), or -1.
    int PageWithAccelerator(wchar_t key) const;
    // The controls on the window itself, in creation order.
    const std::vector<HWND>& WindowControls() const { return windowControls_; }

    // The client size in the form's pixels.
    SIZE ClientSize() const { return client_; }
    // Sizes the window to its client size at the current DPI (position kept).
    void FitWindow();
    // Left = (screen - window) / 2, top likewise, never above or left of the screen.
    void CentreOnScreen();
    int Dpi() const { return host_.dpi; }
    // The monitor's DPI changed: fonts, positions and sizes again.
    void Rescale(int dpi);
    // While on, the controls record their bounds and lay themselves out once it is turned off.
    // The controls' places once the definition is read (PlanControls), for making each control
    // there; empty to make them with no size until laid out.
    void SetPlan(std::vector<PlannedControl> plan) { plan_ = std::move(plan); }
    void DeferLayout(bool on);
    // The window is built but never shown (the headless runner).
    void SetWindowHidden(bool hidden) { host_.windowHidden = hidden; }
    // Tells the controls they may be on screen now.
    void NoteVisible();

    // Notifications from the controls' windows (the main window's and the pages' procedures).
    bool Command(HWND from, int code);
    bool Notify(const NMHDR& header, LRESULT& result);
    HBRUSH ColourStatic(HWND control, HDC dc);
    void ShowError(const std::string& message) {
        if (hooks_.error) hooks_.error(message);
    }

  private:
    void MakeFonts();
    void PlacePages();
    // Where the pages stand: the page control's area below its tabs, in the window's pixels.
    RECT PageArea() const;

    HWND window_;
    Hooks hooks_;
    Win32ControlHost host_;
    HWND tabs_ = nullptr;
    std::vector<HWND> pages_;
    std::vector<std::wstring> captions_;
    std::vector<std::unique_ptr<Win32Control>> controls_;
    std::vector<PlannedControl> plan_;
    std::unordered_map<HWND, Win32Control*> byWindow_;
    std::vector<HWND> windowControls_;
    SIZE client_{kDefaultClientWidth, kDefaultClientHeight};
    int tabWidth_ = 0;
};

// The DPI of the monitor the window is on (96 where the system cannot say).
int WindowDpi(HWND window);
