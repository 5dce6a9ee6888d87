#include "menu/CPlaneNet.h"

#include <string>

#include "core/GLog.h"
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
const char* const kHeads[CPlaneNet::kColumns] = {"Computer Name", "Player", "Truck", "Status"};

} // namespace

CPlaneNet::CPlaneNet(GApp* application) : CPlaneNavBar(application, kPanelKind)
{
    const GNetSession* net = SessionOf(app);
    m_heading = AddNetLabel(*this, {156, -4, 445, 28},
                            MenuFormat("drivers plane", "\x95 Network: %s \x95", NetGameModeName(net ? net->gameMode : -1)));
    // Centred in its rectangle, which starts above the panel's top edge: the text stays on the panel.
    m_heading->SetAlignment(kAlignCentre);
    for (int c = 0; c < kColumns; ++c)
        m_heads[c] = AddNetLabel(*this, NetColumnRect(c, kFirstRowTop - 26), MenuText("net plane", kHeads[c]));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            m_cells[r][c] = AddNetLabel(*this, NetColumnRect(c, kFirstRowTop + GListHighlight::kRowPitch * r), "");
    m_message = AddNetLabel(*this, {33, 236, 566, 266}, "");
    m_message->Hide();
    // The one hint, said once: the second line stays empty.
    m_info[0] = AddNetLabel(*this, {33, 258, 566, 288}, MenuNamedText("net", "Net Info1"));
    m_info[1] = AddNetLabel(*this, {33, 280, 566, 310}, "");
    FillPlayers();
}

CPlaneNet::~CPlaneNet() = default;

void CPlaneNet::FillPlayers()
{
    GNetSession* net = SessionOf(app);
    const int count = net ? static_cast<int>(net->players.size()) : 0;
    const std::string none = MenuText("servers plane", "... ... ...");
    // Who took part in a network set-up, and how far each got, is what one asks first when a
    // race did not start: the report keeps every change of the listed rows.
    std::string listed;
    int listedCount = 0;
    for (int r = 0; r < kRows; ++r) {
        std::string texts[kColumns] = {"", none, "", ""};
        if (r < count) {
            const GNetPlayerInfo& player = *net->players[static_cast<size_t>(r)];
            const char* truck = NetTruckName(app, player.truckKey);
            texts[0] = player.hostName;
            texts[1] = player.driverName;
            texts[2] = truck ? truck : MenuText("net plane", "Unknown");
            texts[3] = NetStageText(player.stage);
            listed += (listedCount++ ? "; " : "") + texts[0] + ", " + texts[1] + ", " + texts[2] + ", " + texts[3];
        }
        for (int c = 0; c < kColumns; ++c)
            if (m_cells[r][c]->SetText(texts[c].c_str())) m_cells[r][c]->Invalidate();
    }
    if (listed != m_reported) {
        m_reported = listed;
        LogRaport("Gather players (%d): %s", listedCount, listed.c_str());
    }
}

int CPlaneNet::OnMessage(const GMessage& message)
{
    switch (message.id) {
    case GNetSession::kNoticeComputers: {
        const GNetSession* net = SessionOf(app);
        m_message->SetText(net ? net->GetLastText() : "");
        m_message->Show();
        m_message->Invalidate();
        app->queue.Post(kMsgRedrawRequest);
        // A second text within the three seconds shows for three seconds of its own.
        app->queue.CancelDelayed(kMsgHideNetText);
        app->queue.PostDelayed(kMsgHideNetText, kMessageMs);
        return 1;
    }
    case kMsgHideNetText:
        m_message->Hide();
        m_message->Invalidate();
        app->queue.Post(kMsgRedrawRequest);
        return 1;
    case kMsgNetServersChanged:
    case GNetSession::kNoticePlayers:
        // The session's own notice too: a computer that joins shows at once, not at the next
        // change of the found servers.
        FillPlayers();
        return 1;
    case kMsgMenuEnter:
    case kMsgContinueArrow:
    case kMsgNavContinue: {
        // Only the server leads the set-up on; a client waits here until the race starts.
        const CDriverDatabase* db = DriversOf(app);
        if (db && db->hostFlag) app->queue.Post(kMsgTrackStep);
        return 1;
    }
    case kMsgMenuBack:
    case kMsgNavBack:
        app->queue.Post(kMsgCarStep);
        return 1;
    default:
        return 0;
    }
}
