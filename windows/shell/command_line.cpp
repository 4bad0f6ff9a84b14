// command_line.cpp - splits the process's own command line, hands the arguments to the scan
// (command_line_scan.h) and logs what the scan did not use.
#include "command_line.h"

#include <shellapi.h>

#include "log/log.h"

#include <cstdint>
#include <string>
#include <vector>

CommandLine ParseCommandLine()
{
    CommandLine result;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return result;
    // The first element is the program's own path.
    std::vector<std::wstring> arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(argv[i]);
    LocalFree(argv);

    const CommandLineScan scan = ScanCommandLine(arguments, result.screenshot);
    const std::string ignored = DescribeIgnoredArguments(arguments, scan);
    if (!ignored.empty())
        LogLine(ignored);
    result.mode = scan.mode;
    result.hostWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(scan.hostWindow));
    return result;
}
