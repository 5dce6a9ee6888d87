#pragma once
#include <vector>

#include "menu/CPlaneNavBar.h"

class CCar;
class GLabel;
class GMenuButton;
class GTimeDisplay;

// What a race ended with: its facts (track, weather, mode, laps and direction or the wrecks to
// take, the game time) and every truck of the race ranked, each with the result the race
// recorded for it. A race run with the standard settings
// leads on to the scoreboard it may have entered; any other goes to the try-again question.
class CPlaneResults : public CPlaneNavBar {
public:
    explicit CPlaneResults(GApp* app);
    ~CPlaneResults() override;

    int OnMessage(const GMessage& message) override;

    struct Fact {
        GLabel* label;
        GLabel* value;       // null when a time display shows the value
        GTimeDisplay* time;
    };
    struct Row {
        GLabel* place;
        GLabel* name;
        GLabel* score;       // wrecks in Dizoz Erevi, "Left" for a truck whose computer left, else null
        GTimeDisplay* time;  // the race time in the other modes, else null
    };
    const std::vector<Fact>& Facts() const { return m_facts; }
    const std::vector<Row>& Rows() const { return m_rows; }
    // The ranked trucks, best first.
    const std::vector<CCar*>& Ranking() const { return m_ranking; }
    bool Standard() const { return m_standard; }
    GMenuButton* ScoreboardButton() const { return m_scoreboard; }

    // Every truck, ranked: finished first, in the order the scoreboard keeps their results (in
    // Dizoz Erevi more wrecks, then the shorter time, then a player before a computer driver, then
    // the name; otherwise the shorter time, then the name), so that a tie reads the same on both
    // screens; the rest in join order, those whose computer left the race last.
    static std::vector<CCar*> Rank(const std::vector<CCar*>& cars, bool byWrecks);

private:
    Fact& AddFact(const char* label, const char* value);
    // The ranking as one report line ("Race results: 1. Name, 00'12"02; 2. ..."), so that what
    // two computers of a network race showed can be held side by side.
    void LogRanking(bool byWrecks) const;

    bool m_standard = false;
    std::vector<Fact> m_facts;
    std::vector<Row> m_rows;
    std::vector<CCar*> m_ranking;
    GMenuButton* m_scoreboard = nullptr;
};
