#include "app/CGameApp.h"

#include <string>

#include "gfx2d/CPlaneMessageBox.h"
#include "menu/CMenuText.h"
#include "race/CRaceRules.h"

// The application messages of the network session and the sound system. Every mode passes them
// here from its base handler, so a notice appears over whichever screen is current.
namespace {

enum : int {
    kMsgSoundCopyEnded = 114,
    kMsgNetPoll = 3011,
    kMsgNetPlayerLost = 3012,
    kMsgNetCannotConnect = 3014,
    kMsgNetPlayerCannotConnect = 3020,
    kMsgNetServerClosed = 3021,
    kMsgNetServerCannotInit = 3022,
    kMsgNetConnectPoll = 3024,
    kMsgNetClientDisconnected = 3025,
    kMsgNetClientExited = 3026,
    kMsgNetClientCannotStart = 3027,
    kMsgNetBrowse = 3029,
    kMsgNetServersChanged = 3030,
    kMsgNetResendState = 3037,
    kMsgReconnect = 3254,
};

} // namespace

GNetLocalPlayer CGameApp::NetLocalPlayer(int i)
{
    GNetLocalPlayer player;
    if (const CDriverRecord* driver = drivers.GetPlayerDriver(i)) {
        player.driverName = driver->name;
        player.truckKey = driver->carKey;
        // The truck screen's choices. What the player's keys make of a Manual choice, as they are
        // bound at each tick, goes with its key snapshots (CarControls::byItself).
        player.gears = driver->gears;
        player.steering4x4 = driver->steering4x4;
    }
    return player;
}

void CGameApp::NetLoadingLabel(const char* text)
{
    if (liveLevel) netLoadingLabel = text;
}

void CGameApp::PlayInterfaceSound(int soundId)
{
    SoundHandle handle = 0;
    if (!sound.Play(&handle, soundId, GVector{0.0f, 0.0f, 0.0f}, 1.0f, 0, 1)) return;
    // The interface sounds belong to no place: over a race (3D sound) a click placed at the
    // world's origin would be as faint as the distance from the listener to it.
    if (GSoundVoice* voice = sound.FindVoice(handle)) voice->SetSpatial(0);
}

void CGameApp::OnServiceMessage(CMode& mode, const GMessage& message)
{
    switch (message.id) {
    case kMsgSoundCopyEnded: {
        SoundHandle handle = static_cast<SoundHandle>((message.arg1 & 0xFFFF) | ((message.arg2 & 0xFFFF) << 16));
        if (GSoundVoice* voice = sound.FindVoice(handle)) voice->Stop();
        break;
    }
    case kMsgNetPoll:
        net.Poll();
        // Every step of the menus that starts the poll posts it again: one loop runs, however
        // many were started.
        queue.CancelDelayed(kMsgNetPoll);
        queue.PostDelayed(kMsgNetPoll, 100);
        break;
    case kMsgNetCannotConnect:
        mode.ShowNetworkBox(kBoxButtonsYesNo, "Cannot connect to server. Do you want to connect again?", kMsgReconnect,
                            kMsgLeave);
        break;
    case kMsgNetPlayerCannotConnect:
        queue.Post(kMsgNetPlayerLost);
        mode.ShowNetworkBox(kBoxButtonsYesNo, "Player cannot connect to server. Do you want to reconnect?", kMsgReconnect,
                            kMsgLeave);
        break;
    case kMsgNetServerClosed:
        mode.ShowNetworkBox(kBoxButtonsOk, "Server closed down!", kMsgLeave, 0);
        break;
    case kMsgNetServerCannotInit:
        mode.ShowNetworkBox(kBoxButtonsOk, "Server cannot initialize level...", kMsgLeave, 0);
        break;
    case kMsgNetConnectPoll:
        if (net.IsConnecting()) {
            net.PollConnect();
            queue.PostDelayed(kMsgNetConnectPoll, 200);
        }
        break;
    case kMsgNetClientDisconnected:
    case kMsgNetClientExited:
    case kMsgNetClientCannotStart: {
        // Over a race on screen only: until it shows (the menus, the load) the session keeps the
        // question and the race asks it then. Asked once (the notice and the race's reminder may
        // both come), and only while the race runs: a race already over has its results.
        if (liveLevel != &mode || !mode.ShowsRace() || !net.leftAloneNotice) break;
        net.leftAloneNotice = 0;
        if (net.commonState >= GNetSession::kStateOver) break;
        const char* text = message.id == kMsgNetClientDisconnected
                               ? "Client disconnected. No other players - do you want to finish game?"
                           : message.id == kMsgNetClientExited
                               ? "Client exited. No other players - do you want to finish game?"
                               : "Client cannot start game. No other players - do you want to finish game?";
        // A player who left is no error: that question has the title the menus' questions have.
        const std::string title =
            message.id == kMsgNetClientExited ? MenuText("message box", "Warning") : std::string("Error");
        // Yes finishes the race with the results as they stand; No races on alone.
        mode.ShowNetworkBox(kBoxButtonsYesNo, text, kMsgEndRaceNow, 0, title.c_str());
        break;
    }
    case kMsgNetBrowse:
        if (net.BrowseServers()) queue.Post(kMsgNetServersChanged);
        queue.CancelDelayed(kMsgNetBrowse);
        queue.PostDelayed(kMsgNetBrowse, 100);
        break;
    case kMsgNetResendState:
        if (net.IsClient())
            net.ResendState();   // a client sends once; the poll ends here
        else
            queue.PostDelayed(kMsgNetResendState, 300);
        break;
    case kMsgReconnect:
        queue.CancelDelayed(kMsgNetConnectPoll);
        net.BeginConnect();
        queue.Post(kMsgNetConnectPoll);
        break;
    default:
        break;
    }
}
