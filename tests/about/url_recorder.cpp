// Stands in for a web browser in the tests: appends the address it is asked to open, and a
// line feed, to the file named first. Registered as the handler of https addresses.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring address = argv[2];
    const int size = WideCharToMultiByte(CP_UTF8, 0, address.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string line(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, address.c_str(), -1, line.data(), size, nullptr, nullptr);
    line += '\n';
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
