// The order form's nine kinds of control on the Windows common controls: each a peer of the
// form's toolkit-free rules (control_peer.h), holding its position in the form's own pixels and
// placing its windows at the monitor's DPI.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control_peer.h"
#include "control_plan.h"
#include "form_model.h"

class Win32Control;

// What every control of one window shares: the DPI, the fonts, and where events go.
struct Win32ControlHost {
    int dpi = 96;
    HWND window = nullptr;               // the main window
    HFONT font = nullptr;                // the form's font at this DPI
    HFONT listFont = nullptr;            // the list boxes' fixed-pitch font
    std::function<void(int tag)> raise;  // a control raised its event
    // A window of a control, for the routing of its notifications.
    std::function<void(HWND, Win32Control*)> registerWindow;
    // While the definition is read: positions, a radio group's layout and repaints wait until
    // the controls' FinishLayout, so each window moves once, not once per key.
    bool deferLayout = false;
    // The window is built but never shown (the headless runner): a control counts as on screen
    // when it would be were the window shown.
    bool windowHidden = false;
    // A memory device context on the screen, for text widths (cheaper than a window's).
    HDC measure = nullptr;
    // Set while the controls first take their places in the window not yet shown: nothing
    // there needs repainting.
    bool firstLayout = false;
    // While a control is made: where the whole definition will put it (see control_plan.h), so
    // its windows are made there rather than moved there later; null when unknown.
    const PlannedControl* planned = nullptr;
    UINT MoveFlags() const {
        return SWP_NOZORDER | SWP_NOACTIVATE | (firstLayout ? SWP_NOREDRAW | SWP_NOCOPYBITS : 0);
    }
    int Scale(int value) const { return MulDiv(value, dpi, 96); }
    int Unscale(int value) const { return MulDiv(value, 96, dpi); }
};

class Win32Control : public ControlPeer {
  public:
    Win32Control(Win32ControlHost& host, ControlKind kind, int tag, HWND parent)
        : host_(host), kind_(kind), tag_(tag), parent_(parent) {}
    ~Win32Control() override = default;

    ControlKind Kind() const { return kind_; }
    int Tag() const { return tag_; }
    HWND Handle() const { return hwnd_; }
    HWND Parent() const { return parent_; }

    ControlBounds Bounds() const override { return bounds_; }
    void SetBounds(const ControlBounds& bounds) override;

    // A notification (WM_COMMAND) from one of the control's windows.
    virtual void Command(HWND from, int code) {
        (void)from;
        (void)code;
    }
    // WM_NOTIFY from one of its windows; true when handled, with the result.
    virtual bool Notify(const NMHDR& header, LRESULT& result) {
        (void)header;
        (void)result;
        return false;
    }
    // The colours of a static-like window of the control; null for the default.
    virtual HBRUSH Colour(HDC dc) {
        (void)dc;
        return nullptr;
    }
    // The monitor's DPI changed (host_.dpi holds the new one) or the form's font did.
    virtual void Rescale();
    // The window may have come on screen (its page shown, the window shown).
    virtual void NoteVisible() {}
    // The definition has been read: the control takes its place (and lays out its parts).
    virtual void FinishLayout() { Layout(); }
    // The focus left the control's window for `to` (which may be null or another window's).
    virtual void FocusLeft(HWND to) { (void)to; }

  protected:
    // Creates the control's main window where the plan puts it, else with no size.
    HWND Create(const wchar_t* cls, DWORD style, DWORD exStyle = 0, const wchar_t* text = L"");
    // Moves the control's windows to its bounds, unless layout waits (host_.deferLayout).
    void Place();
    // Moves the control's windows to its bounds unless they are there already.
    virtual void Layout();
    // The main window's place for `bounds`, in the monitor's pixels.
    virtual RECT WindowRect(const ControlBounds& bounds) const;
    // The windows stand at bounds_ at the current DPI; NotePlaced records that they now do.
    bool AtBounds() const;
    void NotePlaced(const ControlBounds& bounds);
    // The plan for the control being made (only while it is made), when it is of this kind.
    const PlannedControl* Plan() const;
    bool LeavesForAnotherControl(HWND to) const;
    // On screen now, or, in a window never shown, on screen were it shown.
    bool OnScreen() const;

    Win32ControlHost& host_;
    ControlKind kind_;
    int tag_;
    HWND parent_;
    HWND hwnd_ = nullptr;
    ControlBounds bounds_;

  private:
    // Where the windows stand, and at which DPI (0: not placed yet).
    ControlBounds placedBounds_;
    int placedDpi_ = 0;
};

std::unique_ptr<Win32Control> MakeWin32Control(Win32ControlHost& host, ControlKind kind, int tag,
                                               HWND parent);

// The text of a window as UTF-8.
std::string WindowText(HWND window);
