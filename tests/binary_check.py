"""The built plug-in: a PE32+ x86-64 DLL exporting only FMExternCallProc, importing from the host
library only the operations of the host interface and otherwise only Windows system DLLs, with no
debug sections and below 2 MB."""
import os
import re
import subprocess
import sys

HOST_OPERATIONS = {
    "FM_Text_Constructor1", "FM_Text_Delete", "FM_Text_Assign", "FM_Text_AssignUnicode",
    "FM_Text_AppendText", "FM_Text_GetSize", "FM_Text_GetUnicode", "FM_Text_Find",
    "FM_Text_DeleteText", "FM_Text_Lowercase", "FM_Text_operatorEQ", "FM_Data_Constructor1",
    "FM_Data_Delete", "FM_Data_GetLocale", "FM_Data_SetAsText", "FM_Data_GetAsText",
    "FM_DataVect_Size", "FM_DataVect_AtAsText", "FM_ExprEnv_RegisterExternalFunction",
    "FM_ExprEnv_UnRegisterExternalFunction", "FM_ExprEnv_Evaluate", "FM_ExprEnv_SessionID",
    "FM_QuadChar_Constructor2", "FM_QuadChar_Delete",
}
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "ws2_32.dll", "advapi32.dll",
    "comctl32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll", "gdiplus.dll", "shlwapi.dll",
    "uxtheme.dll",
}
MAX_BYTES = 2 * 1024 * 1024


def main(path):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True, text=True,
                          check=True).stdout
    failures = []
    if "file format pei-x86-64" not in dump:
        failures.append("not a PE32+ x86-64 image")
    if not re.search(r"^Characteristics .*\n(?:\s+.*\n)*?\s+DLL\b", dump, re.M):
        failures.append("not a DLL")

    imports = {}
    current = None
    for line in dump.splitlines():
        m = re.match(r"\s+DLL Name: (\S+)", line)
        if m:
            current = m.group(1)
            imports[current] = set()
            continue
        m = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if current and m:
            imports[current].add(m.group(1))

    for dll, names in imports.items():
        if dll == "FMWrapper.dll":
            extra = names - HOST_OPERATIONS
            if extra:
                failures.append(f"imports from FMWrapper.dll beyond the host interface: {sorted(extra)}")
            if not names:
                failures.append("no host operation imported from FMWrapper.dll")
        elif dll.lower() not in SYSTEM_DLLS:
            failures.append(f"imports from a DLL that is not a Windows system DLL: {dll}")
    if "FMWrapper.dll" not in imports:
        failures.append("does not import FMWrapper.dll")

    exports = re.findall(r"^\s+\[\s*\d+\]\s+(\S+)$", dump.split("[Ordinal/Name Pointer] Table")[-1], re.M)
    if exports != ["FMExternCallProc"]:
        failures.append(f"exports {exports}, expected only FMExternCallProc")

    size = os.path.getsize(path)
    if size >= MAX_BYTES:
        failures.append(f"{size} bytes, not below {MAX_BYTES}")
    sections = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", path], capture_output=True, text=True,
                              check=True).stdout
    debug = sorted(set(re.findall(r"^\s+\d+\s+(\.debug\S*)", sections, re.M)))
    if debug:
        failures.append(f"debug sections: {debug}")

    for f in failures:
        print("FAIL:", f)
    print(f"imports: { {k: len(v) for k, v in imports.items()} }")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
