#include "frame/about/about_dialog.h"

#include <algorithm>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include "frame/about/about_text.h"
#include "frame/about/png_picture.h"
#include "resources/about_ids.h"

namespace corvalink::about {
namespace {

HFONT BoldArial(int height) {
    return CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Arial");
}

void SetFont(HWND control, const GdiObject<HFONT>& font) {
    if (control != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
}

// The dialog manager moves the focus into a child window with Tab, and hands Enter to the link,
// only across windows marked as control parents.
void MakeControlParent(HWND window) {
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
}

// Over the window that owns it, else in the middle of the screen's work area.
void CenterOnOwner(HWND window) {
    RECT area{};
    HWND owner = GetWindow(window, GW_OWNER);
    if (owner == nullptr || GetWindowRect(owner, &area) == FALSE) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor) == FALSE) return;
        area = monitor.rcWork;
    }
    RECT own{};
    GetWindowRect(window, &own);
    LONG x = area.left + ((area.right - area.left) - (own.right - own.left)) / 2;
    LONG y = area.top + ((area.bottom - area.top) - (own.bottom - own.top)) / 2;
    // An owner that is minimised or near an edge must not push the window off the screen.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    POINT centre{x + (own.right - own.left) / 2, y + (own.bottom - own.top) / 2};
    if (GetMonitorInfoW(MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST), &monitor) != FALSE) {
        x = std::max<LONG>(monitor.rcWork.left, std::min<LONG>(x, monitor.rcWork.right - (own.right - own.left)));
        y = std::max<LONG>(monitor.rcWork.top, std::min<LONG>(y, monitor.rcWork.bottom - (own.bottom - own.top)));
    }
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

AboutFonts AboutFonts::Create() {
    AboutFonts fonts;
    fonts.name.reset(BoldArial(22));
    fonts.version.reset(BoldArial(16));
    fonts.text.reset(BoldArial(14));
    return fonts;
}

AboutPage::AboutPage(HMODULE module, const AboutFonts& fonts) : DialogWindow(module, IDD_ABOUT_PAGE), fonts_(fonts) {}

INT_PTR AboutPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return FALSE;  // the dialog places the focus
        case WM_NOTIFY:
            OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
            return FALSE;
        case WM_COMMAND:
            // Escape inside the page ends the whole window.
            if (LOWORD(wParam) != IDCANCEL) return FALSE;
            EndDialog(GetAncestor(hwnd(), GA_ROOT), 0);
            return TRUE;
        case WM_DESTROY:
            // The controls are still there to hand back what they hold.
            icon_.Release();
            logo_.Release();
            link_ = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

void AboutPage::OnInitDialog() {
    SetDlgItemTextW(hwnd(), IDC_ABOUT_NAME, Widen(kProductName).c_str());
    SetDlgItemTextW(hwnd(), IDC_ABOUT_VERSION, Widen(VersionLine()).c_str());
    SetDlgItemTextW(hwnd(), IDC_ABOUT_NOTICE, Widen(kNoticeText).c_str());
    SetFont(Item(IDC_ABOUT_NAME), fonts_.name);
    SetFont(Item(IDC_ABOUT_VERSION), fonts_.version);
    SetFont(Item(IDC_ABOUT_NOTICE), fonts_.text);

    // The link sits under the notice, as wide as it and 20 pixels high.
    RECT notice{};
    GetWindowRect(Item(IDC_ABOUT_NOTICE), &notice);
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&notice), 2);
    link_ =
        CreateWindowExW(0, WC_LINK, Widen(SiteLinkMarkup()).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, notice.left,
                        notice.bottom, notice.right - notice.left, 20, hwnd(), nullptr, module(), nullptr);
    SetFont(link_, fonts_.text);

    ShowPicture(icon_, IDC_ABOUT_ICON, IDP_PRODUCT_ICON);
    ShowPicture(logo_, IDC_ABOUT_LOGO, IDP_MAKER_LOGO);
}

void AboutPage::ShowPicture(ControlImage& image, int control, uint16_t resource) {
    if (HBITMAP bitmap = LoadPngResource(module(), resource)) image.Show(Item(control), bitmap);
}

void AboutPage::OnNotify(const NMHDR& header) {
    if (header.code != NM_CLICK && header.code != NM_RETURN) return;
    if (link_ == nullptr || header.hwndFrom != link_) return;
    const auto& link = reinterpret_cast<const NMLINK&>(header);
    if (link.item.iLink != 0) return;
    // URL handlers may be reached through COM, which the host's thread need not have set up.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // A failure to open is not the window's concern.
    ShellExecuteW(nullptr, L"open", link.item.szUrl, nullptr, nullptr, SW_SHOW);
    if (SUCCEEDED(com)) CoUninitialize();
}

AboutDialog::AboutDialog(HMODULE module)
    : DialogWindow(module, IDD_ABOUT), fonts_(AboutFonts::Create()), page_(module, fonts_) {}

INT_PTR AboutDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return FALSE;  // the focus is placed there
        case WM_NOTIFY: {
            const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
            if (header.idFrom != IDC_ABOUT_TABS || header.code != TCN_SELCHANGE) return FALSE;
            OnTabSelChange();
            SetWindowLongPtrW(hwnd(), DWLP_MSGRESULT, 0);
            return TRUE;
        }
        case WM_COMMAND:
            // Escape, the close box and Enter outside the link all end the window.
            if (LOWORD(wParam) != IDCANCEL && LOWORD(wParam) != IDOK) return FALSE;
            EndDialog(hwnd(), LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

void AboutDialog::OnInitDialog() {
    SetWindowTextW(hwnd(), Widen(kProductName).c_str());
    CenterOnOwner(hwnd());
    tabs_ = Item(IDC_ABOUT_TABS);
    if (tabs_ == nullptr || !page_.CreateChild(tabs_)) return;
    MakeControlParent(tabs_);
    MakeControlParent(page_.hwnd());

    wchar_t label[] = L"About";
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = label;
    item.lParam = reinterpret_cast<LPARAM>(&page_);
    SendMessageW(tabs_, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));

    // The page's top-left corner goes one pixel left of and below the tab's header.
    RECT header{};
    SendMessageW(tabs_, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&header));
    SetWindowPos(page_.hwnd(), nullptr, header.left - 1, header.bottom + 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessageW(tabs_, TCM_SETCURSEL, 0, 0);
    ShowWindow(page_.hwnd(), SW_SHOW);
    // On the tab, not the link: Enter then closes the window rather than opening the site.
    SetFocus(tabs_);
}

void AboutDialog::OnTabSelChange() {
    if (SendMessageW(tabs_, TCM_GETCURSEL, 0, 0) != 0) return;
    ShowWindow(page_.hwnd(), SW_SHOW);
    SetFocus(page_.hwnd());
}

}  // namespace corvalink::about
