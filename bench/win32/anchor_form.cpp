// Performance anchor on Win32: the window that bench/app/make_big_form.py describes (800x600
// with the frame, 8 tab pages, 256 controls), written by hand with the Windows common controls:
// no definition text, no parser, no script engine. The same window as the Qt anchor
// (a main window, a tab control, each page a child dialog above it, the controls made with
// CreateWindowExW in the form's default fonts and sizes, scaled to the monitor's DPI).
//
// With ORDERFORM_EXIT_AFTER_SHOW=1 in the environment it leaves once its window is first shown:
// a message posted after ShowWindow and UpdateWindow, then ExitProcess(0) without tearing the
// window down. This is the switch the customer's program honours for the same measurement
// (bench/win32/startup.sh). Without it the window stays until it is closed (the real-window tests).
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commctrl.h>
#include <shellscalingapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

constexpr UINT kShownMessage = WM_APP + 1;
constexpr int kTabId = 100;
constexpr int kFirstControlId = 1000;
constexpr int kPages = 8;
constexpr int kControls = 256;

enum Kind { Label, Edit, Button, CheckBox, ListBox, ComboBox, RadioGroup, SpinEdit };

int eventCount = 0;  // every control's event lands here, as a hand-written form's handlers would
void OnEvent() { ++eventCount; }

HINSTANCE instance;
HWND mainWindow, tabs;
HWND pages[kPages];
HFONT formFont, listFont;
UINT dpi = 96;

int Scale(int pixels) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

// A page notifies its handler of its controls' events; the page dialogs paint their background
// as the tab's (labels, check boxes and radio buttons take it over through WM_CTLCOLORSTATIC).
INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            switch (HIWORD(wParam)) {
                case BN_CLICKED:      // buttons, check boxes, radio buttons
                case EN_KILLFOCUS:    // edits: leaving the control
                case LBN_SELCHANGE:   // list boxes
                case CBN_SELENDOK:    // combo boxes: a choice made
                    OnEvent();
                    return TRUE;
            }
            return FALSE;
        case WM_NOTIFY:
            if (reinterpret_cast<const NMHDR*>(lParam)->code == UDN_DELTAPOS) OnEvent();
            return FALSE;
    }
    return FALSE;
}

void ShowPage(int shown) {
    for (int p = 0; p < kPages; ++p) ShowWindow(pages[p], p == shown ? SW_SHOW : SW_HIDE);
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom == kTabId && header->code == TCN_SELCHANGE)
                ShowPage(TabCtrl_GetCurSel(tabs));
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakePage() {
    // An empty child dialog template: the page's controls are added below.
    struct alignas(4) {
        DLGTEMPLATE header;
        WORD menu, windowClass, title;
    } empty{};
    empty.header.style = WS_CHILD | DS_CONTROL | WS_CLIPSIBLINGS;
    empty.header.dwExtendedStyle = WS_EX_CONTROLPARENT;
    HWND page = CreateDialogIndirectParamW(instance, &empty.header, mainWindow, PageProc, 0);
    EnableThemeDialogTexture(page, ETDT_ENABLETAB);
    SendMessageW(page, WM_SETFONT, reinterpret_cast<WPARAM>(formFont), FALSE);
    RECT area;
    GetClientRect(tabs, &area);
    TabCtrl_AdjustRect(tabs, FALSE, &area);
    MapWindowPoints(tabs, mainWindow, reinterpret_cast<POINT*>(&area), 2);
    SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_NOACTIVATE);
    return page;
}

HWND MakeControl(HWND parent, const wchar_t* windowClass, const wchar_t* text, DWORD style,
                 DWORD exStyle, int left, int top, int width, int height, int id,
                 HFONT font = formFont) {
    HWND control = CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style,
                                   Scale(left), Scale(top), Scale(width), Scale(height), parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                   nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void BuildControls() {
    // The caption font's metrics, in unscaled pixels, as the layout rules use them.
    HDC dc = GetDC(mainWindow);
    HGDIOBJ old = SelectObject(dc, formFont);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int fontHeight = MulDiv(metrics.tmHeight, 96, static_cast<int>(dpi));

    static const wchar_t* const items[] = {L"Item 0", L"Item 1", L"Item 2"};
    // Control i sits on page i % 8, is of kind i % 8, at column (i / 8) % 4 and row i / 32.
    for (int i = 0; i < kControls; ++i) {
        HWND page = pages[i % kPages];
        const int left = (i / 8) % 4 * 190 + 8;
        const int top = (i / 32) * 60 + 8;
        const int id = kFirstControlId + i * 4;
        wchar_t caption[32];
        const int length = swprintf(caption, 32, L"Control %d", i);
        switch (static_cast<Kind>(i % 8)) {
            case Label: {
                // A label exactly as wide and high as its caption.
                SIZE extent{};
                GetTextExtentPoint32W(dc, caption, length, &extent);
                MakeControl(page, WC_STATICW, caption, SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, left,
                            top, MulDiv(extent.cx, 96, static_cast<int>(dpi)), fontHeight, id);
                break;
            }
            case Edit:
                MakeControl(page, WC_EDITW, L"", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL,
                            WS_EX_CLIENTEDGE, left, top, 121, 25, id);
                break;
            case Button:
                MakeControl(page, WC_BUTTONW, caption, WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0,
                            left, top, 75, 25, id);
                break;
            case CheckBox:
                MakeControl(page, WC_BUTTONW, caption, WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0,
                            left, top, 97, 17, id);
                break;
            case ListBox: {
                HWND list = MakeControl(
                    page, WC_LISTBOXW, L"",
                    WS_TABSTOP | WS_GROUP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                    WS_EX_CLIENTEDGE, left, top, 121, 97, id, listFont);
                for (const wchar_t* item : items)
                    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
                break;
            }
            case ComboBox: {
                // The height given to a drop-down list is that of the field and its open list.
                HWND combo = MakeControl(page, WC_COMBOBOXW, L"",
                                         WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, 0,
                                         left, top, 145, 25 + 3 * fontHeight + 8, id);
                for (const wchar_t* item : items)
                    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
                SendMessageW(combo, CB_SETCURSEL, 0, 0);
                break;
            }
            case RadioGroup: {
                // A titled frame, three choices in one column (one Tab stop, arrows move
                // between them), the first one selected.
                MakeControl(page, WC_BUTTONW, caption, BS_GROUPBOX | WS_GROUP, 0, left, top, 185,
                            105, id);
                const int titleHeight = fontHeight + 2;
                const int rowHeight = (105 - titleHeight - 4) / 3;
                const int buttonHeight = fontHeight + 4;
                for (int r = 0; r < 3; ++r) {
                    HWND radio = MakeControl(
                        page, WC_BUTTONW, items[r],
                        BS_AUTORADIOBUTTON | (r == 0 ? WS_GROUP | WS_TABSTOP : 0), 0, left + 8,
                        top + titleHeight + r * rowHeight + (rowHeight - buttonHeight) / 2,
                        185 - 16, buttonHeight, id + 1 + r);
                    if (r == 0) SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
                }
                break;
            }
            case SpinEdit: {
                // An edit with an up-down beside it inside the same width; no ES_NUMBER, so a
                // minus sign can be typed.
                HWND edit = MakeControl(page, WC_EDITW, L"5", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL,
                                        WS_EX_CLIENTEDGE, left, top, 121, 25, id);
                HWND spin = CreateWindowExW(
                    0, UPDOWN_CLASSW, L"",
                    WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS |
                        UDS_NOTHOUSANDS,
                    0, 0, 0, 0, page, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id + 1)),
                    instance, nullptr);
                SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
                SendMessageW(spin, UDM_SETRANGE32, 1, 99);
                SendMessageW(spin, UDM_SETPOS32, 0, 5);
                break;
            }
        }
    }
    SelectObject(dc, old);
    ReleaseDC(mainWindow, dc);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE thisInstance, HINSTANCE, PWSTR, int showCommand) {
    instance = thisInstance;
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_TAB_CLASSES | ICC_UPDOWN_CLASS |
                                                           ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
    const wchar_t* exitAfterShow = _wgetenv(L"ORDERFORM_EXIT_AFTER_SHOW");
    const bool leaveOnceShown = exitAfterShow && std::wcscmp(exitAfterShow, L"1") == 0;

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = MainProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"OrderFormAnchor";
    RegisterClassExW(&windowClass);

    // The primary monitor's DPI (the window opens there); the manifest makes the program
    // per-monitor aware, so Windows does not stretch its bitmap.
    const POINT origin{0, 0};
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
    UINT dpiX = 96, dpiY = 96;
    if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) == S_OK) dpi = dpiY;
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    GetMonitorInfoW(monitor, &screen);

    formFont = CreateFontW(-Scale(13), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    listFont = CreateFontW(-Scale(13), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           FIXED_PITCH | FF_MODERN, L"Courier New");

    // A fixed-size window: client area 792x573 (the definition's 800x600 counts an 8x27 frame),
    // centred on the screen as the 800x600 frame it will have, never above or left of it.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT frame{0, 0, Scale(792), Scale(573)};
    AdjustWindowRectExForDpi(&frame, style, FALSE, WS_EX_CONTROLPARENT, dpi);
    const RECT& work = screen.rcWork;
    const int x = static_cast<int>(work.left) +
                  std::max(static_cast<int>(work.right - work.left) - Scale(800), 0) / 2;
    const int y = static_cast<int>(work.top) +
                  std::max(static_cast<int>(work.bottom - work.top) - Scale(600), 0) / 2;
    mainWindow = CreateWindowExW(WS_EX_CONTROLPARENT, windowClass.lpszClassName, L"Big form",
                                 style, x, y, frame.right - frame.left, frame.bottom - frame.top,
                                 nullptr, nullptr, instance, nullptr);
    if (!mainWindow) return 1;

    tabs = CreateWindowExW(0, WC_TABCONTROLW, L"",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, Scale(792),
                           Scale(573), mainWindow,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTabId)), instance,
                           nullptr);
    SendMessageW(tabs, WM_SETFONT, reinterpret_cast<WPARAM>(formFont), FALSE);
    for (int p = 0; p < kPages; ++p) {
        std::wstring caption = L"Page " + std::to_wstring(p);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        TabCtrl_InsertItem(tabs, p, &item);
    }
    for (HWND& page : pages) page = MakePage();
    BuildControls();
    ShowPage(0);

    ShowWindow(mainWindow, showCommand);
    UpdateWindow(mainWindow);
    // Stop the clock once the window is up: leave without tearing the window down.
    if (leaveOnceShown) PostMessageW(mainWindow, kShownMessage, 0, 0);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == kShownMessage && message.hwnd == mainWindow) ExitProcess(0);
        if (IsDialogMessageW(mainWindow, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
