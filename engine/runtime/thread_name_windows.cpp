#include "runtime/thread_name.hpp"

#include <windows.h>

#include "runtime/wide_text_windows.hpp"

namespace skiff::runtime {

void nameThisThread(const std::string& name) {
    // SetThreadDescription came with Windows 10 1607: looked up, so that the
    // program still starts on a system without it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto setDescription = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (setDescription) setDescription(GetCurrentThread(), wideText(name).c_str());
}

}  // namespace skiff::runtime
