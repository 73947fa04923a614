// The About window of the real plug-in, opened through the test host's preferences message on a
// thread that plays the host's, and looked at and driven from the test's thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "resources/about_ids.h"
#include "testing/standin/standin_control.h"
#include "testing/testhost/plugin_host.h"
#include "tests/about/about_opening.h"
#include "tests/about/import_hook.h"
#include "tests/about/window_probe.h"

using testhost::PluginHost;

namespace {

// The address the link must carry and the recorder must receive, once for each click or Enter.
constexpr wchar_t kSite[] = L"https://www.vexoria.example/";
// The trailing newline adds no third line: Lines gives two lines for this text.
const std::wstring kNotice = L"\u00A9 2021 Vexoria Labs.\nAll rights reserved.\n";

std::wstring ExeDirectory() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    // Keeps everything up to and including the last separator, so file names can be appended. With
    // no separator, npos + 1 is 0 and the result is empty.
    return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wstringstream in(text);
    // Each line is split on '\n' alone, without its terminator.
    for (std::wstring line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// https addresses go to our recorder in place of a browser while the tests run. Wine reads the
// handler from the machine's classes only, so the prefix's own handler is put back afterwards.
class UrlRecorder {
public:
    UrlRecorder() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The log name carries the process id, so separate test processes write separate files.
        log_ = std::wstring(temp) + L"corvalink-opened-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        previous_ = Command();
        // A command that already names the recorder was left behind by an earlier run, so the
        // stock browser command is restored instead.
        if (previous_.find(L"url_recorder.exe") != std::wstring::npos) previous_ = kWineBrowser;  // a crashed run's
        SetCommand(L"\"" + ExeDirectory() + L"url_recorder.exe\" \"" + log_ + L"\" \"%1\"");
        Clear();
        // Without the recorder in place a click would reach a real browser: never click then.
        if (Command().find(L"url_recorder.exe") == std::wstring::npos) {
            fprintf(stderr, "the https handler could not be replaced by the recorder\n");
            ExitProcess(4);
        }
    }
    ~UrlRecorder() {
        // An empty command means none could be read before, so the value is deleted rather than
        // written back.
        if (previous_.empty())
            RegDeleteKeyValueW(HKEY_CLASSES_ROOT, kCommandKey, nullptr);
        else
            SetCommand(previous_);
        Clear();
    }
    void Clear() { DeleteFileW(log_.c_str()); }
    std::vector<std::wstring> Opened() const {
        // A missing log reads as no bytes, which decode to an empty text and so to no lines.
        std::ifstream in(log_.c_str(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::u16string text = testhost::FromUtf8(bytes);
        return Lines(std::wstring(text.begin(), text.end()));
    }

private:
    static constexpr wchar_t kCommandKey[] = L"https\\shell\\open\\command";
    static constexpr wchar_t kWineBrowser[] = L"\"C:\\windows\\system32\\winebrowser.exe\" \"%1\"";

    static std::wstring Command() {
        wchar_t value[1024] = {};
        // The size is counted in bytes. A value that is missing, of another type or longer than
        // 1024 units reads as empty.
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_CLASSES_ROOT, kCommandKey, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
            ERROR_SUCCESS)
            return {};
        return value;
    }
    static void SetCommand(const std::wstring& command) {
        RegSetKeyValueW(HKEY_CLASSES_ROOT, kCommandKey, nullptr, REG_SZ, command.c_str(),
                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }

    std::wstring log_;
    std::wstring previous_;
};

// These split a 0x00RRGGBB value: 0x8040C0 gives red 0x80, green 0x40 and blue 0xC0.
uint32_t Red(uint32_t c) { return (c >> 16) & 0xFF; }
uint32_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
uint32_t Blue(uint32_t c) { return c & 0xFF; }

HFONT FontOf(HWND control) { return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)); }
HBITMAP ImageOf(HWND control) {
    return reinterpret_cast<HBITMAP>(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
}
SIZE ClientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return {r.right, r.bottom};
}
bool HasBorder(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    // A border makes the window rectangle larger than the client area in both directions.
    return r.right - r.left > ClientSize(window).cx && r.bottom - r.top > ClientSize(window).cy;
}

// Posts a key press to a window, as the modal loop would receive it from the keyboard.
void PressKey(const AboutOpening& about, HWND window, WPARAM key) {
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    // Waits until the host thread has handled both posts before the caller looks at the result.
    about.Settle();
}

// Moves the keyboard focus inside the dialog, through the dialog manager of its thread.
bool FocusOn(const AboutOpening& about, HWND control) {
    DWORD_PTR ignored = 0;
    // With an lParam of TRUE, wParam is the control itself. The message is sent so it runs on the
    // dialog's thread.
    SendMessageTimeoutW(about.dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE, SMTO_NORMAL, 5000,
                        &ignored);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // The focus is read from the host thread's state, because the test thread has no focus of its
    // own inside the dialog.
    return GetGUIThreadInfo(about.threadId(), &info) != FALSE && info.hwndFocus == control;
}

// Everything a person sees of one opening, for comparing openings.
struct Contents {
    std::vector<std::wstring> texts;
    std::vector<SIZE> pictures;
    probe::Picture page;
};

Contents ContentsOf(const AboutOpening& about) {
    Contents c;
    // The window title, the name, the version, the notice and the link markup, in that order.
    c.texts = {probe::Text(about.dialog), probe::Text(about.Control(IDC_ABOUT_NAME)),
               probe::Text(about.Control(IDC_ABOUT_VERSION)), probe::Text(about.Control(IDC_ABOUT_NOTICE)),
               probe::Text(about.link)};
    for (int id : {IDC_ABOUT_ICON, IDC_ABOUT_LOGO}) {
        BITMAP info{};
        // When a control has no bitmap the call fails and the size stays 0 by 0.
        GetObjectW(ImageOf(about.Control(id)), sizeof info, &info);
        c.pictures.push_back({info.bmWidth, info.bmHeight});
    }
    c.page = probe::Capture(about.page);
    return c;
}

class AboutWindow : public testing::Test {
protected:
    // One recorder serves the whole suite, so the https handler is swapped once and restored after
    // the last test.
    static void SetUpTestSuite() { recorder_ = new UrlRecorder; }
    static void TearDownTestSuite() {
        delete recorder_;
        recorder_ = nullptr;
    }
    void SetUp() override {
        Standin_Reset();
        recorder_->Clear();
        host_ = std::make_unique<PluginHost>(module());
        ASSERT_TRUE(host_->loaded());
        host_->Init(55, 0);
    }
    void TearDown() override {
        // The plug-in gets its shutdown message before the library is unloaded. A test that has
        // already reset host_ skips this.
        if (host_) host_->Shutdown();
        host_.reset();
    }
    // Overridden to load a differently built plug-in with the same tests' setup.
    virtual const wchar_t* module() const { return L"Corvalink.fmx64"; }
    PluginHost& host() { return *host_; }

    static UrlRecorder* recorder_;
    std::unique_ptr<PluginHost> host_;
};
UrlRecorder* AboutWindow::recorder_ = nullptr;

TEST_F(AboutWindow, ShowsTheProductsTextsInTheirFontsAndPlaces) {
    AboutOpening about(host());
    ASSERT_TRUE(about.opened());
    EXPECT_EQ(probe::Text(about.dialog), L"Corvalink");

    wchar_t label[32] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = label;
    item.cchTextMax = 32;
    EXPECT_EQ(SendMessageW(about.tabs, TCM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_TRUE(SendMessageW(about.tabs, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::wstring(label), L"About");
    EXPECT_EQ(SendMessageW(about.tabs, TCM_GETCURSEL, 0, 0), 0);

    // The page sits one pixel left of and below the tab's header.
    ASSERT_NE(about.page, nullptr);
    EXPECT_TRUE(IsWindowVisible(about.page));
    RECT header{};
    SendMessageW(about.tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&header));
    const RECT page = probe::RectIn(about.page, about.tabs);
    // The page rectangle is taken in the tab control's coordinates, the same ones as the header's.
    EXPECT_EQ(page.left, header.left - 1);
    EXPECT_EQ(page.top, header.bottom + 1);

    const struct {
        int id;
        std::wstring text;
        LONG height;
    } texts[] = {{IDC_ABOUT_NAME, L"Corvalink", 22},
                 {IDC_ABOUT_VERSION, L"Version 1.0.1 (01000100)", 16},
                 {IDC_ABOUT_NOTICE, kNotice, 14}};
    for (const auto& t : texts) {
        HWND control = about.Control(t.id);
        EXPECT_EQ(probe::Text(control), t.text) << t.id;
        LOGFONTW font{};
        ASSERT_EQ(GetObjectW(FontOf(control), sizeof font, &font), static_cast<int>(sizeof font)) << t.id;
        EXPECT_EQ(font.lfHeight, t.height) << t.id;
        EXPECT_EQ(font.lfWeight, FW_BOLD) << t.id;
        EXPECT_EQ(std::wstring(font.lfFaceName), L"Arial") << t.id;
        // Every line shows: none wraps or falls below the control.
        HDC dc = GetDC(control);
        HGDIOBJ old = SelectObject(dc, FontOf(control));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        const auto lines = Lines(t.text);
        for (const auto& line : lines) {
            SIZE extent{};
            GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &extent);
            EXPECT_LE(extent.cx, ClientSize(control).cx)
                << "too wide: " << testhost::ToUtf8({line.begin(), line.end()});
        }
        // Only descenders may be cut off.
        EXPECT_LE(static_cast<LONG>(lines.size() - 1) * metrics.tmHeight + metrics.tmAscent, ClientSize(control).cy)
            << t.id;
        SelectObject(dc, old);
        ReleaseDC(control, dc);
    }

    // The link: under the notice, as wide as it, 20 pixels high, in the notice's font.
    ASSERT_NE(about.link, nullptr);
    const RECT notice = probe::RectIn(about.Control(IDC_ABOUT_NOTICE), about.page);
    const RECT link = probe::RectIn(about.link, about.page);
    EXPECT_EQ(link.left, notice.left);
    EXPECT_EQ(link.top, notice.bottom);
    EXPECT_EQ(link.right - link.left, notice.right - notice.left);
    // The link's height is fixed at 20 pixels, independent of the font.
    EXPECT_EQ(link.bottom - link.top, 20);
    EXPECT_EQ(FontOf(about.link), FontOf(about.Control(IDC_ABOUT_NOTICE)));
    EXPECT_NE(GetWindowLongPtrW(about.link, GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_EQ(probe::Text(about.link), L"<a href=\"https://www.vexoria.example/\">https://www.vexoria.example/</a>");
    LITEM anchor{};
    anchor.mask = LIF_ITEMINDEX | LIF_URL;
    anchor.iLink = 0;
    EXPECT_TRUE(SendMessageW(about.link, LM_GETITEM, 0, reinterpret_cast<LPARAM>(&anchor)));
    EXPECT_EQ(std::wstring(anchor.szUrl), kSite);
    anchor.iLink = 1;
    // Asking for anchor 1 must fail, which proves the markup holds a single anchor.
    EXPECT_FALSE(SendMessageW(about.link, LM_GETITEM, 0, reinterpret_cast<LPARAM>(&anchor))) << "one anchor only";

    // The pictures, 32 bits with alpha; the icon's control takes its size and keeps its border.
    const struct {
        int id;
        SIZE size;
    } pictures[] = {{IDC_ABOUT_ICON, {108, 108}}, {IDC_ABOUT_LOGO, {96, 40}}};
    for (const auto& p : pictures) {
        BITMAP info{};
        ASSERT_EQ(GetObjectW(ImageOf(about.Control(p.id)), sizeof info, &info), static_cast<int>(sizeof info)) << p.id;
        EXPECT_EQ(info.bmWidth, p.size.cx) << p.id;
        EXPECT_EQ(info.bmHeight, p.size.cy) << p.id;
        EXPECT_EQ(info.bmBitsPixel, 32) << p.id;
        // The control's client area must match the bitmap exactly, so nothing is scaled or
        // cropped.
        EXPECT_EQ(ClientSize(about.Control(p.id)).cx, p.size.cx) << p.id;
        EXPECT_EQ(ClientSize(about.Control(p.id)).cy, p.size.cy) << p.id;
    }
    EXPECT_TRUE(HasBorder(about.Control(IDC_ABOUT_ICON)));
}

// The static controls draw alpha only in their version 6 form, which the window gets through its
// activation context; without it transparent pixels come out black.
TEST_F(AboutWindow, PicturesShowThePageThroughTheirTransparentPixels) {
    AboutOpening about(host());
    ASSERT_TRUE(about.opened());
    const probe::Picture screen = probe::Capture(about.dialog);
    EXPECT_TRUE(probe::SavePng(screen, ExeDirectory() + L"..\\about-screenshot.png"));

    // A point three pixels into the page is taken as its background. Zero would mean black, which
    // is what missing alpha drawing shows.
    const uint32_t background = probe::ClientPixel(screen, about.dialog, about.page, {3, 3});
    EXPECT_NE(background, 0u);
    const struct {
        int id;
        POINT transparent;
        POINT opaque;  // purple: of the tile, or of the logo's rule
    } cases[] = {
        {IDC_ABOUT_ICON, {0, 0}, {54, 6}},
        {IDC_ABOUT_ICON, {107, 107}, {54, 100}},
        {IDC_ABOUT_LOGO, {0, 0}, {10, 30}},
        {IDC_ABOUT_LOGO, {95, 39}, {20, 30}},
    };
    for (const auto& c : cases) {
        HWND control = about.Control(c.id);
        // Transparent corners must show exactly the page colour behind them.
        EXPECT_EQ(probe::ClientPixel(screen, about.dialog, control, c.transparent), background)
            << c.id << " at " << c.transparent.x << "," << c.transparent.y;
        const uint32_t colour = probe::ClientPixel(screen, about.dialog, control, c.opaque);
        // Purple means blue well above green and red above green: 0x8040C0 passes, since 0xC0 >
        // 0x40 + 60 and 0x80 > 0x40.
        EXPECT_TRUE(Blue(colour) > Green(colour) + 60 && Red(colour) > Green(colour))
            << c.id << " at " << c.opaque.x << "," << c.opaque.y << ": " << std::hex << colour;
    }
}

TEST_F(AboutWindow, TheLinkOpensTheSiteOnAClickAndOnEnterAndTheWindowStays) {
    AboutOpening about(host());
    ASSERT_TRUE(about.opened());
    ASSERT_NE(about.link, nullptr);

    // Notifications that are not a click or Enter on the link's one anchor open nothing.
    const struct {
        HWND from;
        UINT code;
        int index;
    } others[] = {{about.Control(IDC_ABOUT_NOTICE), static_cast<UINT>(NM_CLICK), 0},
                  {about.tabs, static_cast<UINT>(NM_RETURN), 0},
                  {about.link, static_cast<UINT>(NM_CLICK), 1},
                  {about.link, static_cast<UINT>(NM_RCLICK), 0},
                  {about.link, static_cast<UINT>(NM_DBLCLK), 0}};
    for (const auto& o : others) {
        NMLINK note{};
        note.hdr.hwndFrom = o.from;
        note.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(o.from));
        note.hdr.code = o.code;
        note.item.iLink = o.index;
        lstrcpyW(note.item.szUrl, L"https://www.vexoria.example/not-this");
        // The notifications are sent straight to the page. Any that opened an address would break
        // the exact two-entry comparison at the end.
        SendMessageW(about.page, WM_NOTIFY, note.hdr.idFrom, reinterpret_cast<LPARAM>(&note));
    }

    // A click on the middle of the link's text.
    SIZE ideal{};
    SendMessageW(about.link, LM_GETIDEALHEIGHT, static_cast<WPARAM>(ClientSize(about.link).cx),
                 reinterpret_cast<LPARAM>(&ideal));
    // The point is half the ideal size, with x at least 4 and y held between 4 and 10. An ideal
    // size of 200 by 16 gives 100, 8, and a failed query gives 4, 4.
    const LPARAM at = MAKELPARAM(std::max<LONG>(ideal.cx / 2, 4), std::min<LONG>(std::max<LONG>(ideal.cy / 2, 4), 10));
    PostMessageW(about.link, WM_MOUSEMOVE, 0, at);
    PostMessageW(about.link, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(about.link, WM_LBUTTONUP, 0, at);
    // The shell starts the recorder as a separate process, so the log entry may take a while to
    // appear.
    EXPECT_TRUE(probe::WaitUntil([&] { return !recorder_->Opened().empty(); }, 15000)) << "the click opened nothing";
    EXPECT_FALSE(about.Returned());

    // Enter while the link has the focus.
    ASSERT_TRUE(FocusOn(about, about.link));
    PressKey(about, about.link, VK_RETURN);
    EXPECT_TRUE(probe::WaitUntil([&] { return recorder_->Opened().size() >= 2; }, 15000)) << "Enter opened nothing";
    EXPECT_FALSE(about.Returned());
    EXPECT_TRUE(IsWindowVisible(about.dialog));

    PostMessageW(about.dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(about.Returned(5000));
    // Late openers have had time to show up.
    probe::WaitUntil([&] { return recorder_->Opened().size() > 2; }, 1000);
    EXPECT_EQ(recorder_->Opened(), (std::vector<std::wstring>{kSite, kSite}));
}

// Each way of closing ends the preferences message and leaves no font or bitmap behind; every
// opening shows the same.
TEST_F(AboutWindow, ClosesOnEscapeAndTheCloseBoxFreesItsObjectsAndOpensAgainTheSame) {
    const struct {
        const char* name;
        std::function<void(const AboutOpening&)> close;
    } closers[] = {
        {"Escape in the page",
         [](const AboutOpening& a) {
             EXPECT_TRUE(FocusOn(a, a.link));
             PressKey(a, a.link, VK_ESCAPE);
         }},
        {"Escape on the tab", [](const AboutOpening& a) { PressKey(a, a.tabs, VK_ESCAPE); }},
        {"the close box", [](const AboutOpening& a) { PostMessageW(a.dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Enter on the tab", [](const AboutOpening& a) { PressKey(a, a.tabs, VK_RETURN); }},
    };
    // The first opening becomes the reference every later one is compared with.
    std::unique_ptr<Contents> first;
    for (const auto& closer : closers) {
        SCOPED_TRACE(closer.name);
        AboutOpening about(host());
        ASSERT_TRUE(about.opened());
        Contents now = ContentsOf(about);
        if (!first) {
            first = std::make_unique<Contents>(now);
        } else {
            EXPECT_EQ(now.texts, first->texts);
            for (size_t i = 0; i < now.pictures.size(); ++i) {
                EXPECT_EQ(now.pictures[i].cx, first->pictures[i].cx);
                EXPECT_EQ(now.pictures[i].cy, first->pictures[i].cy);
            }
            // The captures are compared pixel by pixel, so any change in drawing between openings
            // fails the test.
            EXPECT_TRUE(now.page.pixels == first->page.pixels) << "the page looks different";
        }

        // The handles are gathered before closing, so they can be checked once the window has
        // gone.
        std::vector<HGDIOBJ> objects = {FontOf(about.Control(IDC_ABOUT_NAME)), FontOf(about.Control(IDC_ABOUT_VERSION)),
                                        FontOf(about.Control(IDC_ABOUT_NOTICE)), ImageOf(about.Control(IDC_ABOUT_ICON)),
                                        ImageOf(about.Control(IDC_ABOUT_LOGO))};
        for (HGDIOBJ object : objects) EXPECT_NE(GetObjectType(object), 0u);

        closer.close(about);
        ASSERT_TRUE(about.Returned(5000)) << "still open";
        // GetObjectType answers 0 once a handle no longer names a GDI object, meaning the closing
        // deleted it.
        for (HGDIOBJ object : objects) EXPECT_EQ(GetObjectType(object), 0u) << "left behind: " << object;
    }
}

TEST_F(AboutWindow, ANestedPreferencesMessageIsIgnored) {
    AboutOpening about(host());
    ASSERT_TRUE(about.opened());
    EXPECT_TRUE(about.NestedPreferences()) << "the nested message did not return";
    // The nested message neither opens a second dialog nor ends the first opening.
    EXPECT_EQ(probe::DialogsOfThread(about.threadId(), L"Corvalink").size(), 1u);
    EXPECT_FALSE(about.Returned());
}

TEST_F(AboutWindow, OnlyAClientApplicationGetsTheWindow) {
    const struct {
        uint8_t appType;
        bool opens;
    } cases[] = {{1, true}, {2, true}, {3, false}, {200, false}};
    for (const auto& c : cases) {
        // Shutdown and a fresh Init give each case its own application type.
        host().Shutdown();
        host().Init(55, c.appType);
        AboutOpening about(host());
        EXPECT_EQ(about.opened(), c.opens) << "application type " << int(c.appType);
        if (!c.opens) {
            // With no window, the constructor's wait ends because the message has already
            // returned.
            EXPECT_TRUE(about.Returned()) << "application type " << int(c.appType);
        }
    }
}

// The plug-in's calls of GDI+'s start and end, counted on their way through.
struct GdiplusCalls {
    // The counters are atomic because the plug-in calls the hooks on the host thread while the
    // test reads them on its own.
    static inline std::atomic<int> startups{0};
    static inline std::atomic<int> shutdowns{0};
    static inline void* startup = nullptr;
    static inline void* shutdown = nullptr;

    static Gdiplus::Status WINAPI Startup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                                          Gdiplus::GdiplusStartupOutput* output) {
        ++startups;
        // Forwards to the real function, whose address is stored before any opening.
        return reinterpret_cast<decltype(&Startup)>(startup)(token, input, output);
    }
    static void WINAPI Shutdown(ULONG_PTR token) {
        ++shutdowns;
        reinterpret_cast<decltype(&Shutdown)>(shutdown)(token);
    }
};

TEST_F(AboutWindow, RunsGdiplusOnlyWhileEachOpeningLasts) {
    // The hooks replace the entries in the plug-in's own import table, so only its calls are
    // counted.
    ImportHook start(host().module(), "gdiplus.dll", "GdiplusStartup", reinterpret_cast<void*>(&GdiplusCalls::Startup));
    ImportHook end(host().module(), "gdiplus.dll", "GdiplusShutdown", reinterpret_cast<void*>(&GdiplusCalls::Shutdown));
    ASSERT_TRUE(start.installed() && end.installed());
    GdiplusCalls::startup = start.original();
    GdiplusCalls::shutdown = end.original();
    GdiplusCalls::startups = 0;
    GdiplusCalls::shutdowns = 0;

    for (int opening = 1; opening <= 2; ++opening) {
        AboutOpening about(host());
        ASSERT_TRUE(about.opened());
        // During opening n there have been n starts and n - 1 ends, so GDI+ starts with each
        // opening and ends with each closing.
        EXPECT_EQ(GdiplusCalls::startups, opening);
        EXPECT_EQ(GdiplusCalls::shutdowns, opening - 1);
        PostMessageW(about.dialog, WM_CLOSE, 0, 0);
        ASSERT_TRUE(about.Returned(5000));
        EXPECT_EQ(GdiplusCalls::shutdowns, opening) << "still running after the window closed";
    }
    // Unloading the library starts or ends nothing more.
    host().Shutdown();
    // Resetting host_ unloads the library, and TearDown then skips its shutdown because host_ is
    // null.
    host_.reset();
    EXPECT_EQ(GdiplusCalls::startups, 2);
    EXPECT_EQ(GdiplusCalls::shutdowns, 2);
}

// A plug-in built without the icon and with a logo that cannot be decoded.
class AboutWindowWithBrokenPictures : public AboutWindow {
protected:
    const wchar_t* module() const override { return L"CorvalinkBrokenPictures.fmx64"; }
};

TEST_F(AboutWindowWithBrokenPictures, LeavesTheirControlsEmpty) {
    AboutOpening about(host());
    ASSERT_TRUE(about.opened());
    EXPECT_EQ(ImageOf(about.Control(IDC_ABOUT_ICON)), nullptr);
    EXPECT_EQ(ImageOf(about.Control(IDC_ABOUT_LOGO)), nullptr);
    EXPECT_TRUE(HasBorder(about.Control(IDC_ABOUT_ICON)));
    // With no bitmap the icon control keeps its border but no longer takes the 108-pixel width.
    EXPECT_LT(ClientSize(about.Control(IDC_ABOUT_ICON)).cx, 108);
    EXPECT_EQ(probe::Text(about.Control(IDC_ABOUT_VERSION)), L"Version 1.0.1 (01000100)");
    // Escape on the tab must still close a window whose pictures failed to load.
    PressKey(about, about.tabs, VK_ESCAPE);
    EXPECT_TRUE(about.Returned(5000));
}

}  // namespace
