// Stands in for a web browser in the tests: appends the address it is asked to open, and a
// line feed, to the file named first. Registered as the handler of https addresses.
#include <windows.h>

#include <string>

#include "testing/text_codec.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::string line = testing_text::ToUtf8(reinterpret_cast<const char16_t*>(argv[2])) + '\n';
    // Another recorder may be writing: retry a bounded number of times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        HANDLE file = CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            const BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            CloseHandle(file);
            return ok ? 0 : 1;
        }
        Sleep(20);
    }
    return 1;
}
