/*
 * Takes pictures of a hidden Win32 window and encodes them as PNG. PaintWindowClient draws the
 * client area into a top-down 32-bit DIB by walking the window tree itself. Each window prints its
 * client area into a bitmap of its own, laid over its parent's pixels, and the walk draws each
 * child's border, scroll bars and, for a hidden drop-down list, its chosen item. EncodePng repacks
 * the pixels as 24-bit BGR rows and runs them through the WIC PNG encoder into a memory stream.
 * SavePageShots links both to the shared page-shot loop and writes each PNG with
 * WriteFileAtomically.
 */
#include "form_pictures_win32.h"

#include <commctrl.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>

#include "atomic_file.h"
#include "page_shots.h"
#include "win32_form_builder.h"

namespace {

// One COM interface, released when it goes.
template <typename Interface>
class Com {
  public:
    // Owns one interface reference; copies are deleted so that Release runs once. out() and
    // outVoid() hand over the slot without releasing what it holds, so each wrapper is filled
    // once.
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Interface* operator->() const { return p_; }
    Interface* get() const { return p_; }
    Interface** out() { return &p_; }
    void** outVoid() { return reinterpret_cast<void**>(&p_); }

  private:
    Interface* p_ = nullptr;
};

// What WM_PRINT asks of each window. The frame and the child windows are left out: Wine draws
// neither for WM_PRINT, so the walk below does both itself, the same way on Windows.
constexpr LPARAM kPrintFlags = PRF_ERASEBKGND | PRF_CLIENT;

// GetWindowRect gives screen coordinates; mapping the rect as two points turns it into the
// parent's client coordinates.
RECT RectIn(HWND window, HWND parent) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Draws a scroll bar from the state the system reports: the trough, the two arrow buttons and,
// when the bar is active, the thumb, all mapped into the parent's client coordinates.
void PaintScrollBar(HWND window, LONG which, HWND parent, HDC dc) {
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    if (!GetScrollBarInfo(window, which, &info)) return;
    // rgstate[0] is the state of the bar as a whole; a hidden bar draws nothing.
    if (info.rgstate[0] & STATE_SYSTEM_INVISIBLE) return;
    RECT bar = info.rcScrollBar;
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&bar), 2);
    if (bar.right <= bar.left || bar.bottom <= bar.top) return;
    const bool vertical = which == OBJID_VSCROLL;
    const bool inactive = (info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) != 0;
    FillRect(dc, &bar, GetSysColorBrush(COLOR_SCROLLBAR));
    // The arrows are square, the bar's thickness, unless the bar is too short for two of them
    // (Wine's `dxyLineButton` is not the arrow's size).
    const int button = vertical ? std::min<LONG>(bar.right - bar.left, (bar.bottom - bar.top) / 2)
                                : std::min<LONG>(bar.bottom - bar.top, (bar.right - bar.left) / 2);
    // Example: a vertical bar 17 wide and 100 tall has 17-pixel arrows; one 17 wide and 20 tall
    // has 10-pixel arrows, half its length each.
    RECT first = bar, last = bar;
    if (vertical) {
        first.bottom = first.top + button;
        last.top = last.bottom - button;
    } else {
        first.right = first.left + button;
        last.left = last.right - button;
    }
    const UINT state = inactive ? DFCS_INACTIVE : 0;
    DrawFrameControl(dc, &first, DFC_SCROLL, (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | state);
    DrawFrameControl(dc, &last, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | state);
    // The thumb offsets are measured from the bar's top or left edge; an inactive bar or an empty
    // thumb range gets no thumb.
    if (inactive || info.xyThumbBottom <= info.xyThumbTop) return;
    RECT thumb = bar;
    if (vertical) {
        thumb.top = bar.top + info.xyThumbTop;
        thumb.bottom = bar.top + info.xyThumbBottom;
    } else {
        thumb.left = bar.left + info.xyThumbTop;
        thumb.right = bar.left + info.xyThumbBottom;
    }
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
}

// The frame of a child window in `parent`'s client coordinates: its border and scroll bars.
void PaintFrame(HWND window, HWND parent, HDC dc) {
    // BF_ADJUST shrinks the rect after each edge, so a later border or frame is drawn inside the
    // earlier one.
    RECT outer = RectIn(window, parent);
    const auto style = GetWindowLongPtrW(window, GWL_STYLE);
    const auto exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &outer, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &outer, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    if (style & WS_BORDER) FrameRect(dc, &outer, GetSysColorBrush(COLOR_WINDOWFRAME));
    if (style & WS_VSCROLL) PaintScrollBar(window, OBJID_VSCROLL, parent, dc);
    if (style & WS_HSCROLL) PaintScrollBar(window, OBJID_HSCROLL, parent, dc);
    // With both bars shown, the square where they meet belongs to neither and is filled here.
    if ((style & WS_VSCROLL) && (style & WS_HSCROLL)) {
        // The corner between both bars.
        SCROLLBARINFO v{}, h{};
        v.cbSize = h.cbSize = sizeof v;
        if (GetScrollBarInfo(window, OBJID_VSCROLL, &v) &&
            GetScrollBarInfo(window, OBJID_HSCROLL, &h) &&
            !(v.rgstate[0] & STATE_SYSTEM_INVISIBLE) && !(h.rgstate[0] & STATE_SYSTEM_INVISIBLE)) {
            RECT corner{v.rcScrollBar.left, h.rcScrollBar.top, v.rcScrollBar.right,
                        h.rcScrollBar.bottom};
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&corner), 2);
            FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
        }
    }
}

// A drop-down list paints its chosen item only while it is on screen (under Wine): the item of
// one in the hidden window is painted here as the list would paint it.
void PaintComboItem(HWND combo, HDC dc) {
    wchar_t className[32] = L"";
    GetClassNameW(combo, className, 32);
    // Only combo boxes that are not visible are handled, which in the hidden window means all of
    // them; a visible one paints its own item.
    if (lstrcmpiW(className, WC_COMBOBOXW) != 0 || IsWindowVisible(combo)) return;
    // The low two style bits hold the combo box kind, and only a drop-down list is drawn here.
    if ((GetWindowLongPtrW(combo, GWL_STYLE) & 3) != CBS_DROPDOWNLIST) return;
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (index == CB_ERR || !GetComboBoxInfo(combo, &info)) return;
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) return;
    // One extra character leaves room for the terminator. Resizing to the length CB_GETLBTEXT
    // returns then drops it.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(SendMessageW(
        combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()))));
    RECT item = info.rcItem;
    // The item is inset by one pixel and the text starts one pixel further in, with ETO_OPAQUE
    // filling the rest of the inset rect with the window colour.
    InflateRect(&item, -1, -1);
    // SaveDC and RestoreDC undo the font and colour changes, so the rest of the tree paints with
    // the DC's own settings.
    const int saved = SaveDC(dc);
    if (auto font = reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)))
        SelectObject(dc, font);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(IsWindowEnabled(combo) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    ExtTextOutW(dc, item.left + 1, item.top + 1, ETO_OPAQUE | ETO_CLIPPED, &item, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
    RestoreDC(dc, saved);
}

// Paints `window`'s client area over what `target` holds at (x, y) (its parent's picture), then
// its children from the bottom of the stack up. Each window paints into a bitmap of its own with
// its client area's corner at 0, 0, as in its own paint message: the controls that clip their
// painting to their client area (Wine's) assume so.
void PaintTree(HWND window, HDC target, int x, int y, int targetWidth, int targetHeight) {
    RECT client;
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    // The part of the window inside its parent's picture.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, targetWidth), bottom = std::min(y + height, targetHeight);
    if (right <= left || bottom <= top) return;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(target, width, height) : nullptr;
    if (!bitmap) {
        if (dc) DeleteDC(dc);
        return;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    // What shows through a window that paints no background of its own (a label).
    BitBlt(dc, left - x, top - y, right - left, bottom - top, target, left, top, SRCCOPY);
    SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(dc), kPrintFlags);
    PaintComboItem(window, dc);
    // GW_CHILD gives the top of the z-order and GW_HWNDLAST the bottom; walking GW_HWNDPREV paints
    // bottom-up, so windows higher in the stack cover lower ones.
    for (HWND child = GetWindow(GetWindow(window, GW_CHILD), GW_HWNDLAST); child;
         child = GetWindow(child, GW_HWNDPREV)) {
        // The child's own WS_VISIBLE bit is tested instead of IsWindowVisible, because the whole
        // tree is hidden and IsWindowVisible would report every child as not visible.
        if ((GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) == 0) continue;
        // The frame lies outside the child's client area, so it goes into the parent's bitmap
        // before the child's client picture is laid over it.
        PaintFrame(child, window, dc);
        // The child's client corner, in the parent's client coordinates, found by way of the
        // screen.
        POINT origin{0, 0};
        ClientToScreen(child, &origin);
        ScreenToClient(window, &origin);
        PaintTree(child, dc, origin.x, origin.y, width, height);
    }
    // Only the part that lies inside the parent goes back, at the same offsets the copy in used.
    BitBlt(target, left, top, right - left, bottom - top, dc, left - x, top - y, SRCCOPY);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace

bool PaintWindowClient(HWND window, WindowPicture& picture) {
    RECT client;
    // An empty client area gives false and leaves `picture` untouched.
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
    const int width = client.right, height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top, so the bits copy straight into `pixels`
    // without flipping.
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The screen DC is needed only to create a compatible memory DC and is released at once.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!dc) return false;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        DeleteDC(dc);
        return false;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    PaintTree(window, dc, 0, 0, width, height);
    // Makes sure the batched GDI drawing has reached `bits` before they are copied.
    GdiFlush();
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // 32-bit DIB rows need no padding, so the bitmap is exactly width times height pixels and
    // copies in one block.
    std::memcpy(picture.pixels.data(), bits, picture.pixels.size() * sizeof(std::uint32_t));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return true;
}

bool EncodePng(const WindowPicture& picture, std::string& png, std::string& error) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Another apartment kind already set up on this thread serves as well.
    const bool uninitialize = SUCCEEDED(init);
    bool ok = false;
    {
        Com<IWICImagingFactory> factory;
        Com<IStream> stream;
        Com<IWICBitmapEncoder> encoder;
        Com<IWICBitmapFrameEncode> frame;
        Com<IPropertyBag2> options;
        // Three bytes a pixel, each row padded to four bytes.
        const UINT stride = (static_cast<UINT>(picture.width) * 3 + 3) & ~3u;
        std::string rows(static_cast<std::size_t>(stride) * static_cast<UINT>(picture.height),
                         '\0');
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) *
                                                           static_cast<std::size_t>(picture.width) +
                                                       static_cast<std::size_t>(x)];
                char* out =
                    &rows[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3];
                // The 32-bit BI_RGB pixel holds blue in its low byte, then green and red, which is
                // the 24bppBGR byte order; the top byte is dropped.
                out[0] = static_cast<char>(p & 0xFF);
                out[1] = static_cast<char>((p >> 8) & 0xFF);
                out[2] = static_cast<char>((p >> 16) & 0xFF);
            }
        // SetPixelFormat may replace `format` with the nearest format the encoder supports;
        // anything but 24bppBGR is refused below.
        WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
        HRESULT step = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IWICImagingFactory, factory.outVoid());
        // `what` names the stage reached last, and becomes the error if any later step fails.
        const char* what = "the imaging component is missing";
        if (SUCCEEDED(step)) {
            what = "no memory for the picture";
            // TRUE makes the stream free its memory block when the stream is released.
            step = CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
        }
        if (SUCCEEDED(step)) {
            what = "no PNG encoder";
            step = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
        }
        if (SUCCEEDED(step)) step = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
        if (SUCCEEDED(step)) {
            what = "the PNG encoder failed";
            step = encoder->CreateNewFrame(frame.out(), options.out());
        }
        if (SUCCEEDED(step)) step = frame->Initialize(options.get());
        if (SUCCEEDED(step))
            step =
                frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height));
        if (SUCCEEDED(step)) step = frame->SetPixelFormat(&format);
        if (SUCCEEDED(step) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) step = E_FAIL;
        if (SUCCEEDED(step))
            step = frame->WritePixels(static_cast<UINT>(picture.height), stride,
                                      static_cast<UINT>(rows.size()),
                                      reinterpret_cast<BYTE*>(rows.data()));
        if (SUCCEEDED(step)) step = frame->Commit();
        if (SUCCEEDED(step)) step = encoder->Commit();
        // The encoded length comes from the stream's size rather than the memory block's, which
        // may be larger than the bytes written.
        STATSTG stat{};
        if (SUCCEEDED(step)) step = stream->Stat(&stat, STATFLAG_NONAME);
        HGLOBAL memory = nullptr;
        if (SUCCEEDED(step)) step = GetHGlobalFromStream(stream.get(), &memory);
        if (SUCCEEDED(step)) {
            const void* bytes = GlobalLock(memory);
            if (bytes) {
                png.assign(static_cast<const char*>(bytes),
                           static_cast<std::size_t>(stat.cbSize.QuadPart));
                GlobalUnlock(memory);
                ok = true;
            }
        }
        if (!ok) error = what;
    }
    // The wrappers were released at the end of the block above, so every interface is gone before
    // COM is torn down on this thread.
    if (uninitialize) CoUninitialize();
    return ok;
}

std::vector<std::string> SavePageShots(HWND window, Win32FormBuilder& pages,
                                       const std::string& folder, std::string& error) {
    PageShotWindow shots;
    shots.pageCount = pages.PageCount();
    shots.currentPage = pages.CurrentPage();
    // The page control raises nothing when told which page to show.
    shots.showPage = [&pages](int page) { pages.ShowPage(page); };
    // Painting, encoding and writing stop at the first step that fails, and the save then reports
    // false.
    shots.save = [window](const std::string& path) {
        WindowPicture picture;
        std::string png, why;
        return PaintWindowClient(window, picture) && EncodePng(picture, png, why) &&
               WriteFileAtomically(path, png, why);
    };
    return SavePageShots(shots, folder, error);
}
