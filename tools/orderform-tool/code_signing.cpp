#include "code_signing.h"

#include <string>
#include <vector>

#include "tool_command.h"

#ifdef _WIN32
#include <windows.h>

#include "utf16.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;
#endif

namespace {

#ifdef _WIN32
constexpr const char* kSigner = "osslsigncode.exe";
#else
constexpr const char* kSigner = "osslsigncode";
#endif

const char kInstallHint[] =
    " is not installed (or not on the PATH): install it to sign (Debian and Ubuntu: "
    "apt install osslsigncode; on Windows put osslsigncode.exe in a folder on the PATH)";

// What the started program printed, its exit status, or why it did not start.
struct ProgramRun {
    bool started = false;
    bool missing = false;  // no such program on the PATH
    int status = -1;
    std::string output;  // its standard output and error, merged
    std::string error;   // why it did not start
};

#ifdef _WIN32

// One argument as the C runtime of the started program splits its command line again.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// The program in a folder of the PATH; never the working folder, which CreateProcess would
// search before the PATH.
std::wstring OnPath(const std::wstring& name) {
    const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (length == 0) return {};
    std::wstring path(length, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), length));
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder = path.substr(start, end - start);
        if (folder.size() > 1 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (!folder.empty()) {
            const std::wstring candidate = folder + L"\\" + name;
            const DWORD attributes = GetFileAttributesW(candidate.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

ProgramRun RunProgram(const std::vector<std::string>& args) {
    ProgramRun run;
    const std::wstring program = OnPath(Widen(args[0]));
    if (program.empty()) {
        run.missing = true;
        return run;
    }
    std::wstring commandLine = Quoted(program);
    for (std::size_t i = 1; i < args.size(); ++i) commandLine += L" " + Quoted(Widen(args[i]));

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        run.error = "cannot make a pipe";
        return run;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const BOOL created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!created) {
        CloseHandle(readEnd);
        run.error = "cannot start " + Narrow(program) + " (Windows error " +
                    std::to_string(GetLastError()) + ")";
        return run;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        run.output.append(buffer, got);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    run.started = true;
    run.status = static_cast<int>(status);
    return run;
}

#else

ProgramRun RunProgram(const std::vector<std::string>& args) {
    ProgramRun run;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        run.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        posix_spawnp(&child, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        run.missing = spawned == ENOENT;
        run.error = "cannot start " + args[0] + ": " + std::strerror(spawned);
        return run;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0)
            run.output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.started = true;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

#endif

}  // namespace

bool KeyIsEncrypted(const std::string& key) {
    std::string text;
    if (!ReadWholeFile(key, text)) return false;
    // PKCS#8 under a password, or the older PEM form with its "Proc-Type" header.
    return text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos ||
           text.find("Proc-Type: 4,ENCRYPTED") != std::string::npos;
}

bool SignWindowsProgram(const CodeSigning& signing, const std::string& in, const std::string& out,
                        std::string& error) {
    // SHA-256 digests; no time stamp unless a server is named (signing then needs the network).
    std::vector<std::string> args = {kSigner, "sign",      "-certs", signing.certificate,
                                     "-key",  signing.key, "-h",     "sha256"};
    // The password stays in its file: a command line is visible to every user of the machine.
    if (!signing.passwordFile.empty()) {
        args.push_back("-readpass");
        args.push_back(signing.passwordFile);
    }
    if (!signing.timestampUrl.empty()) {
        args.push_back("-ts");
        args.push_back(signing.timestampUrl);
    }
    args.insert(args.end(), {"-in", in, "-out", out});
    const ProgramRun run = RunProgram(args);
    if (run.missing) {
        error = std::string(kSigner) + kInstallHint;
        return false;
    }
    if (!run.started) {
        error = run.error;
        return false;
    }
    if (run.status != 0) {
        error = std::string(kSigner) + " could not sign (exit status " +
                std::to_string(run.status) + "); it said:\n" + run.output;
        if (!error.empty() && error.back() == '\n') error.pop_back();
        return false;
    }
    return true;
}
