#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/GNetCatalogue.h"
#include "net/GNetSession.h"
#include "net/NetSessionRig.h"

// How long a computer may stay silent: a computer whose program died is gone within seconds.

using netrig::Computer;
using netrig::Step;

using NetSilence = netrig::TwoComputers;

namespace {

// Whether the on-screen messages hold that line.
bool Shows(Computer& c, const std::string& text)
{
    for (int i = 0; i < c.app.messageList.Count(); ++i)
        if (text == c.app.messageList.GetText(i)) return true;
    return false;
}

} // namespace

// The joining computer's program dies: the server drops it once it has been unheard for ten
// seconds, not before, and says so on screen. The server's program dies: its client warns after
// five seconds and gives it up after ten, with the notices whose boxes say so.
TEST_F(NetSilence, AComputerUnheardForTenSecondsIsDroppedOnEitherSide)
{
    for (bool serverDies : {false, true}) {
        SCOPED_TRACE(serverDies ? "the server dies" : "the client dies");
        MakeComputersInMemory();
        Connect();
        // Both run a while; then only one, which first reads what the other sent last.
        RunUntil([] { return false; }, 3000);
        Computer& alive = serverDies ? *client : *server;
        Step(alive);
        alive.TakeNotices();
        alive.posted.clear();
        const uint32_t lastHeard =
            serverDies ? client->session.lastHeard : server->session.clients.at(0)->lastHeard;
        uint64_t warnedAt = 0, goneAt = 0;
        for (int t = 0; t < 20000 && !goneAt; t += 100) {
            Step(alive);
            if (alive.session.warningShown && !warnedAt) warnedAt = alive.clock;
            const bool gone = serverDies ? alive.session.mode == GNetSession::kModeNone : alive.session.clients.empty();
            if (gone) goneAt = alive.clock;
        }
        ASSERT_NE(goneAt, 0u);
        const uint64_t silence = goneAt - lastHeard;
        EXPECT_GT(silence, 10000u);
        EXPECT_LE(silence, 10100u);
        alive.TakeNotices();
        std::vector<int> ids;
        for (const GMessage& p : alive.posted) ids.push_back(p.id);
        if (serverDies) {
            EXPECT_GT(warnedAt - lastHeard, 5000u);
            EXPECT_LE(warnedAt - lastHeard, 5100u);
            EXPECT_TRUE(Shows(alive, "Warning. No ping to server."));
            EXPECT_EQ(ids, (std::vector<int>{GNetSession::kNoticeServerSilent, GNetSession::kNoticePlayers,
                                             GNetSession::kNoticeDropped}));
        } else {
            EXPECT_TRUE(Shows(alive, "Client HOSTB disconnected from server"));
            EXPECT_EQ(ids, std::vector<int>{GNetSession::kNoticePlayers});
            EXPECT_EQ(alive.session.players.size(), 1u);
        }
    }
}
