/*
 * Lists the game servers the network session has found and lets the player host or join.
 * FillServers copies the session's list into a fixed grid of labels and limits the highlight to
 * the filled rows. JoinSelected turns the highlighted row back into an index into that same list,
 * checks that the server can be joined and posts the messages that start the connection and the
 * session poll. A row number therefore has to mean the same server in both methods.
 */
#include "menu/CPlaneServers.h"

#include <string>

#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "menu/NetScreenTexts.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"

namespace {

constexpr int kPanelKind = 3;
constexpr int kFirstRowTop = 56;
const char* const kHeads[CPlaneServers::kColumns] = {"Computer Name", "Player", "Mode", "Status"};

} // namespace

CPlaneServers::CPlaneServers(GApp* application) : CPlaneNavBar(application, kPanelKind)
{
    m_actions = new GTextRow(app, 300, -1, kAlignTop);
    m_actions->SetCount(2);
    m_actions->SetItem(0, MenuText("servers plane", "Host Game Server").c_str(), kMsgHostServer);
    m_actions->SetItem(1, MenuText("servers plane", "Join Game").c_str(), kMsgJoinServer);
    m_actions->Layout();
    AddWidget(m_actions, 0);

    // The headings share the columns of the cells and stand 26 above the first row, at 30.
    for (int c = 0; c < kColumns; ++c)
        m_heads[c] = AddNetLabel(*this, NetColumnRect(c, kFirstRowTop - 26), MenuText("servers plane", kHeads[c]));
    m_highlight = new GListHighlight(app, 8, kFirstRowTop + 5, 556, kFirstRowTop + 27);
    AddWidget(m_highlight, 0);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            m_cells[r][c] = AddNetLabel(*this, NetColumnRect(c, kFirstRowTop + GListHighlight::kRowPitch * r), "");
    m_info[0] = AddNetLabel(*this, {33, 258, 566, 288}, MenuNamedText("servers", "Info1"));
    m_info[1] = AddNetLabel(*this, {33, 280, 566, 310}, MenuNamedText("servers", "Info2"));
    // A virtual call made in a constructor runs this class's own version, even when a derived
    // class overrides FillServers.
    FillServers();
}

CPlaneServers::~CPlaneServers() = default;

// Rewrites the six rows on each call, so rows left over from a longer list are cleared. Without a
// session the list counts as empty.
void CPlaneServers::FillServers()
{
    GNetSession* net = SessionOf(app);
    const int found = net ? static_cast<int>(net->foundServers.size()) : 0;
    // Only the listed rows can be chosen: a seventh server has no row to click or join by.
    const int listed = found < kRows ? found : kRows;
    m_highlight->SetRowCount(listed);
    // Keeps the highlight on a filled row when the list shrinks: with row 4 selected and three
    // servers left it moves to row 2. An empty list gives -1, which JoinSelected reads as no
    // selection.
    if (m_highlight->SelectedRow() >= listed) m_highlight->SetEnabled(listed - 1);
    const std::string none = MenuText("servers plane", "... ... ...");
    for (int r = 0; r < kRows; ++r) {
        // The text of an unused row: dots in the player column, the other columns blank.
        std::string texts[kColumns] = {"", none, "", ""};
        if (r < listed) {
            const GNetServerInfo& server = *net->foundServers[static_cast<size_t>(r)];
            texts[0] = server.displayName;
            texts[1] = server.driverName;
            texts[2] = MenuText("gamemodes", NetGameModeName(server.setup.gameMode));
            texts[3] = NetStageText(server.setup.stage);
        }
        for (int c = 0; c < kColumns; ++c)
            if (m_cells[r][c]->SetText(texts[c].c_str())) m_cells[r][c]->Invalidate();
    }
    m_highlight->Invalidate();
}

void CPlaneServers::ShowInfoBox(const char* english)
{
    const std::string title = MenuText("messagebox plane", "Info");
    const std::string text = MenuText("network plane", english);
    // The text is passed as an argument to "%s", so a percent sign in a translation is not read as
    // a format.
    ShowMessageBox(app, this, 0, kBoxButtonsOk, title.c_str(), "%s", text.c_str());
}

void CPlaneServers::JoinSelected()
{
    GNetSession* net = SessionOf(app);
    const int found = net ? static_cast<int>(net->foundServers.size()) : 0;
    if (found == 0) {
        ShowInfoBox("There are not any servers available");
        return;
    }
    // A lone server needs no highlight; with two or more the player has to pick one, since a guess
    // could join the wrong game.
    int chosen = m_highlight->SelectedRow();
    if (chosen < 0) {
        if (found > 1) {
            ShowInfoBox("Select one host");
            return;
        }
        chosen = 0;
    }
    // The session's list may have become shorter since the highlight was last limited to it.
    if (chosen >= found) return;
    if (net->foundServers[static_cast<size_t>(chosen)]->setup.stage == kNetStageStarted) {
        ShowInfoBox("That server is not available now...");
        return;
    }
    CDriverDatabase* db = DriversOf(app);
    // Remembers joining as the last choice, so Enter on this screen joins rather than hosts.
    if (db) db->hostFlag = 0;
    // Stored before the connect message is posted, so the choice is in place when that message is
    // handled.
    net->selectedServer = chosen;
    app->queue.Post(kMsgConnectToServer);
    // A client hears its server only in the periodic session poll, and only hosting starts that:
    // without it the joined computer never learns the set-up or that the race starts. One poll
    // loop at a time, so one left from hosting earlier ends here.
    app->queue.CancelDelayed(kMsgNetServerPoll);
    // The cancel above deals with a poll still waiting for its time; this removes one that is
    // already in the queue.
    app->queue.RemoveAll(kMsgNetServerPoll);
    app->queue.Post(kMsgNetServerPoll);
    app->queue.Post(kMsgCarStep);
    if (db) db->setUpInProgress = 1;
}

int CPlaneServers::OnMessage(const GMessage& message)
{
    CDriverDatabase* db = DriversOf(app);
    switch (message.id) {
    case kMsgHostServer:
        if (db) db->setUpInProgress = 1;
        app->queue.Post(kMsgMultiGameModeStep);
        return 1;
    case kMsgJoinServer:
        if (db) db->setUpInProgress = 1;
        JoinSelected();
        return 1;
    case kMsgMenuEnter:
    case kMsgContinueArrow:
    case kMsgNavContinue:
        // Enter is turned into the message of one of the two actions, so a key press and a click
        // run through the same case. Without a driver database it joins.
        app->queue.Post(db && db->hostFlag ? kMsgHostServer : kMsgJoinServer);
        return 1;
    case kMsgNetServersChanged:
        FillServers();
        return 1;
    case kMsgMenuBack:
    case kMsgNavBack:
        app->queue.Post(kMsgMultiplayerEvent);
        return 1;
    case GNetSession::kNoticeComputers:
        // Consumed without a refill; the list is rebuilt on kMsgNetServersChanged.
        return 1;
    default:
        return 0;
    }
}
