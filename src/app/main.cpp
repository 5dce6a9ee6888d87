// Linux entry point: the command line is rebuilt from the arguments as Windows would pass it.
#include <string>
#include <vector>

#include "app/GProgram.h"
#include "sys/SysProcess.h"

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
    // The run has ended its own threads (the music stream's, the sound device's); the platform's
    // go here, the GL driver's workers with the display. The sanitizer build's leak check then
    // runs in a process of one quiet thread, not at exit among the libraries' destructors.
    sys::EndPlatform();
    sys::RunLeakCheck();
    return ProcessExitStatus(result, errorCode);
}
