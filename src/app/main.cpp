// Linux entry point: the command line is rebuilt from the arguments as Windows would pass it.
#include <string>
#include <vector>

#include "app/GProgram.h"

int main(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        std::string arg = argv[i];
        bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + arg + "\"" : arg;
    }
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    int errorCode = 1;
    const int result = RunProgram(nullptr, buffer.data(), &errorCode);
    return ProcessExitStatus(result, errorCode);
}
