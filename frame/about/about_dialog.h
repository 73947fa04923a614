// The About window: a dialog (template 104) whose tab control holds one page, "About"
// (template 105), with the product's icon, name, version line and notice, a link to the maker's
// web site and the maker's logo.
//
// The dialog owns the fonts; the page owns the pictures and frees them, with the controls'
// copies, while its controls still exist. Everything goes when the window closes.
#pragma once

#include <windows.h>

#include "frame/about/control_image.h"
#include "frame/about/dialog_window.h"
#include "frame/about/gdi_object.h"

namespace corvalink::about {

// Bold Arial of cell heights 22, 16 and 14 pixels.
struct AboutFonts {
    GdiObject<HFONT> name;     // the product name
    GdiObject<HFONT> version;  // the version line
    GdiObject<HFONT> text;     // the notice and the link
    static AboutFonts Create();
};

class AboutPage : public DialogWindow {
public:
    AboutPage(HMODULE module, const AboutFonts& fonts);

protected:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    // A click on the link, or Enter on it, opens the address of its first anchor.
    void OnNotify(const NMHDR& header);
    void ShowPicture(ControlImage& image, int control, uint16_t resource);

    const AboutFonts& fonts_;
    HWND link_ = nullptr;
    ControlImage icon_;
    ControlImage logo_;
};

class AboutDialog : public DialogWindow {
public:
    explicit AboutDialog(HMODULE module);

protected:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    void OnTabSelChange();

    AboutFonts fonts_;
    AboutPage page_;
    HWND tabs_ = nullptr;
};

}  // namespace corvalink::about
