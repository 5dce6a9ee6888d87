#include "kdata/KMenuTexts.h"

#include <string>

#include "core/GConfig.h"

namespace kdata {

void WriteDemoMenuTexts(GConfig& config)
{
    auto text = [&](const char* subsection, const char* subsubsection, const char* key, const char* value) {
        if (subsubsection)
            config.GetText3("menu", subsection, subsubsection, key, value);
        else
            config.GetText2("menu", subsection, key, value);
    };
    // Each line is drawn centred in a label 700 pixels wide and cut at both ends beyond it.
    text("intro", nullptr, "Text0", "Trucks, mud and a clock that does not wait.");
    text("intro", nullptr, "Text1", "Every picture and sound here was made by the game's own tools.");
    // The network screens' lines under their lists.
    text("servers", nullptr, "Info1", "Host a game for the others, or pick a server and join it.");
    text("servers", nullptr, "Info2", "Servers on this network appear here as they are found.");
    text("net", nullptr, "Net Info1", "Waiting for the players; the server picks the track.");
    // The scoreboard's ranking titles of its five best rows, and the title of the question Esc asks
    // while a level loads: their keys are names, so only the language data can give them.
    static const char* const kRanks[] = {"Champion", "Master", "Expert", "Racer", "Rookie"};
    for (int i = 0; i < 5; ++i) text("scoreboard plane", nullptr, ("Rank" + std::to_string(i + 1)).c_str(), kRanks[i]);
    text("loading plane", nullptr, "Title", "Stop loading");
    // The rescue penalties' texts, spelled as a player reads them (the keys are as the game asks).
    text("hud", nullptr, "RESCUE PENATLY %d SEC", "RESCUE PENALTY %d SEC");
    text("hud", nullptr, "RESCUE PENATLY %d   SEC", "RESCUE PENALTY %d SEC");

    struct Description {
        const char* list;
        const char* option;
        const char* first;
        const char* second;
    };
    // In both game-mode lists opt2 is the wreck hunt and opt3 the checkpoint arena.
    static const Description kDescriptions[] = {
        {"single game mode", "opt0", "Drive anywhere you like, with no clock and no rivals.", "Learn the truck and the track."},
        {"single game mode", "opt1", "Race the others round the track for a number of laps.", "First over the line wins."},
        {"single game mode", "opt2", "Collect the wrecks scattered over the country.", "Drive up to a wreck to take it."},
        {"single game mode", "opt3", "One lap through the arena's checkpoints, in their order.", "Miss one and you are going the wrong way."},
        {"multi mode", "opt0", "Race other computers on the local network.", "Host a game or join one."},
        {"multi mode", "opt1", "Two players on one screen, split in half.", "Each player has a keyboard set or a pad."},
        {"multi game mode", "opt1", "Race each other round the track.", "First over the line wins."},
        {"multi game mode", "opt2", "Collect the most wrecks.", "Drive up to a wreck to take it."},
        {"multi game mode", "opt3", "One lap through the arena's checkpoints.", "The quicker driver takes it."},
        {"options", "opt0", "Screen size, colour depth and detail.", "Changes apply at the next race."},
        {"options", "opt1", "Volumes of the effects and the music.", "Turn the music off altogether."},
        {"options", "opt2", "Keys, wheel and pads for each player.", "Press the new key to bind it."},
        {"in game menu", "opt0", "Change the settings without leaving.", "The race waits meanwhile."},
        {"in game menu", "opt1", "Start this race again from the grid.", "The times so far are lost."},
        {"in game menu", "opt2", "Give up this race and go to the menu.", "Nothing of this race is kept."},
        {"in game menu", "opt4", "Leave the game altogether.", "See you on the track."},
        {"in game menu", "opt5", "Back to the race.", "The clock starts again."},
    };
    for (const Description& d : kDescriptions) {
        text(d.list, d.option, "desc 0", d.first);
        text(d.list, d.option, "desc 1", d.second);
    }
    // A network race goes on under the in-race menu: its second lines say so there.
    text("in game menu", "opt0", "desc 1 network", "The race goes on meanwhile.");
    text("in game menu", "opt5", "desc 1 network", "The race went on meanwhile.");
}

} // namespace kdata
