#include "platform/tests/testsupport.h"

#include <windows.h>

#include <shellapi.h>
#include <winioctl.h>

namespace testsupport {

namespace {

HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

std::intptr_t valueOf(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE || !handle ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

} // namespace

bool makeSparseFile(const std::string& path, std::int64_t size)
{
    const HANDLE file = CreateFileW(
        fsPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Marked sparse first, so that NTFS does not reserve the space.
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    FILE_END_OF_FILE_INFO end {};
    end.EndOfFile.QuadPart = size;
    const bool ok = SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
    CloseHandle(file);
    return ok;
}

int runUnprivileged(const std::function<int()>& body) { return body(); }

std::string helperPath()
{
    wchar_t own[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
    return utf8(std::filesystem::path(std::wstring(own, length)).parent_path() / "platform_test_helper.exe");
}

std::vector<std::string> arguments(int, char**)
{
    // The narrow arguments are in the ANSI code page: take the wide ones.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.push_back(utf8(std::filesystem::path(wide[i])));
    LocalFree(wide);
    return result;
}

Process::Process(const std::vector<std::string>& arguments)
{
    // Arguments hold no double quotes: quoting each is enough.
    std::wstring line = L"\"" + fsPath(helperPath()).wstring() + L"\"";
    for (const std::string& argument : arguments)
        line += L" \"" + fsPath(argument).wstring() + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        m_handle = valueOf(process.hProcess);
    }
}

Process::~Process()
{
    if (m_handle != -1) {
        TerminateProcess(handleOf(m_handle), 1);
        WaitForSingleObject(handleOf(m_handle), INFINITE);
        CloseHandle(handleOf(m_handle));
    }
}

bool Process::started() const { return m_handle != -1; }

int Process::wait(int milliseconds)
{
    if (WaitForSingleObject(handleOf(m_handle), DWORD(milliseconds)) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(handleOf(m_handle), &code);
    CloseHandle(handleOf(m_handle));
    m_handle = -1;
    return int(code);
}

void Process::kill()
{
    if (m_handle != -1) {
        TerminateProcess(handleOf(m_handle), 1);
        WaitForSingleObject(handleOf(m_handle), INFINITE);
        CloseHandle(handleOf(m_handle));
        m_handle = -1;
    }
}

Writer::Writer(const std::string& path)
    : m_handle(valueOf(
        CreateFileW(fsPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)))
{ }

Writer::~Writer()
{
    if (m_handle != -1)
        CloseHandle(handleOf(m_handle));
}

bool Writer::isOpen() const { return m_handle != -1; }

bool Writer::append(std::string_view bytes)
{
    DWORD written = 0;
    return WriteFile(handleOf(m_handle), bytes.data(), DWORD(bytes.size()), &written, nullptr)
        && written == bytes.size();
}

} // namespace testsupport
