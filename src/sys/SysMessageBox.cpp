/*
 * Answers a message box from the first source present: the installed sink, the environment's
 * answer script, then the platform's blocking box. The sink is shared state behind a lock, while
 * the script keeps its place in a counter that lasts the whole run. MessageBoxesScripted tests the
 * same first two sources without using up an answer.
 */
#include "sys/SysMessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace sys {
namespace {

std::mutex g_sinkLock;
MessageBoxSink g_sink;

// Scripted answers from the environment, for whole-program runs that nobody watches.
int EnvironmentAnswer(const MessageBoxRequest& request, const char* answers)
{
    static size_t next = 0;
    std::string list = answers;
    std::string word;
    size_t index = 0, start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        // With "yes,no" the first box takes yes and the second no; a third finds no word, so the
        // position stays and the default below applies.
        if (index == next) { word = list.substr(start, comma - start); break; }
        ++index;
        start = comma + 1;
    }
    if (!word.empty()) ++next;

    if (const char* logPath = std::getenv("KESTRUNDO_MSGBOX_LOG")) {
        if (FILE* f = std::fopen(logPath, "ab")) {
            std::fprintf(f, "[%s] %s\n", request.title.c_str(), request.text.c_str());
            std::fclose(f);
        }
    }
    std::fprintf(stderr, "message box [%s]: %s\n", request.title.c_str(), request.text.c_str());

    bool yesNo = (request.type & kMbButtonMask) == kMbYesNo;
    if (word == "yes") return yesNo ? kIdYes : kIdOk;
    if (word == "no") return yesNo ? kIdNo : kIdOk;
    // "ok", an unknown word or an exhausted list declines a yes/no question.
    return yesNo ? kIdNo : kIdOk;
}

} // namespace

void SetMessageBoxSink(MessageBoxSink sink)
{
    std::lock_guard<std::mutex> hold(g_sinkLock);
    g_sink = std::move(sink);
}

int ShowMessageBox(void* owner, const char* text, const char* title, unsigned type)
{
    MessageBoxRequest request{owner, text ? text : "", title ? title : "", type};
    MessageBoxSink sink;
    {
        std::lock_guard<std::mutex> hold(g_sinkLock);
        // Copied so that the call runs unlocked: a sink may then replace itself without deadlock.
        sink = g_sink;
    }
    if (sink) return sink(request);
    if (const char* answers = std::getenv("KESTRUNDO_MSGBOX_ANSWERS"))
        return EnvironmentAnswer(request, answers);
    return PlatformMessageBox(owner, request.text.c_str(), request.title.c_str(), type);
}

bool MessageBoxesScripted()
{
    {
        std::lock_guard<std::mutex> hold(g_sinkLock);
        if (g_sink) return true;
    }
    return std::getenv("KESTRUNDO_MSGBOX_ANSWERS") != nullptr;
}

} // namespace sys
