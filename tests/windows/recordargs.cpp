// Stands in for the user's command in the tests of the real program under Wine: appends
// each argument it was given, as Windows splits its command line, on a line of its own
// in UTF-8, then an empty line, to args.txt in its own folder. No window, no console.
#include <windows.h>

#include <shellapi.h>

#include <string>

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return 2;
    std::wstring text;
    for (int i = 1; i < count; ++i)
        text += std::wstring(arguments[i]) + L"\r\n";
    text += L"\r\n";
    LocalFree(arguments);

    std::wstring file(MAX_PATH, L'\0');
    file.resize(GetModuleFileNameW(nullptr, file.data(), DWORD(file.size())));
    file = file.substr(0, file.find_last_of(L'\\') + 1) + L"args.txt";

    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), length, nullptr, nullptr);
    const HANDLE out = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    const bool ok = WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(out);
    return ok ? 0 : 4;
}
