// Redirects one function that a loaded module imports, by rewriting its import address table,
// so a test can count the module's calls into a system library.
#pragma once

#include <windows.h>

class ImportHook {
public:
    ImportHook(HMODULE module, const char* library, const char* function, void* replacement);
    // Puts the original back, unless the module has been unloaded meanwhile.
    ~ImportHook();
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    bool installed() const { return slot_ != nullptr; }
    void* original() const { return original_; }

private:
    void Write(void* value);

    void** slot_ = nullptr;
    void* original_ = nullptr;
};
