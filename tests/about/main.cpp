#include <gtest/gtest.h>
#include <windows.h>

int main(int argc, char** argv) {
    // There is no window manager on the test display: Wine is told so, so that it draws captions
    // and frames itself and does not wait for a manager to hide a closed window. The display
    // driver reads this when it starts, so before the first window.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\about_tests.exe\\X11 Driver", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        const wchar_t no[] = L"N";
        for (const wchar_t* option : {L"Decorated", L"Managed"})
            RegSetValueExW(key, option, 0, REG_SZ, reinterpret_cast<const BYTE*>(no), sizeof no);
        RegCloseKey(key);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
