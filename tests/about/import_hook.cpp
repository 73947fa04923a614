/*
 * Finds one function, imported by name from one library, in a loaded module's import address
 * table, saves the pointer in that slot and writes the replacement over it. The destructor writes
 * the saved pointer back if the module is still loaded. Write opens the slot's page for a single
 * store and then restores its old protection. If nothing matches, slot_ stays null and installed()
 * reports false.
 */
#include "tests/about/import_hook.h"

ImportHook::ImportHook(HMODULE module, const char* library, const char* function, void* replacement) {
    if (module == nullptr) return;
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // Headers are read as the 64-bit layout, so the module must be a 64-bit image.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         entry->Name != 0; ++entry) {
        // Library names are compared without case; function names, below, are compared with case.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + entry->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + entry->FirstThunk);
        // The name list and the address list run side by side, one entry each per import, and a
        // zero entry ends both.
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            // Imports by ordinal have no name to compare, so they are skipped.
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            slot_ = reinterpret_cast<void**>(&addresses->u1.Function);
            original_ = *slot_;
            Write(replacement);
            return;
        }
    }
}

ImportHook::~ImportHook() {
    HMODULE stillLoaded = nullptr;
    // Looks the slot's address up without taking a reference, so memory of an unloaded module is
    // never written.
    if (slot_ != nullptr &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(slot_), &stillLoaded) != FALSE)
        Write(original_);
}

void ImportHook::Write(void* value) {
    DWORD protection = 0;
    // If the page cannot be made writable, the slot is left untouched.
    if (VirtualProtect(slot_, sizeof(void*), PAGE_READWRITE, &protection) == FALSE) return;
    *slot_ = value;
    VirtualProtect(slot_, sizeof(void*), protection, &protection);
}
