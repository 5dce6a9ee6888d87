/*
 * Lets the driver in the current player slot choose a truck, gearbox and steering, then posts the
 * next or previous step according to the play type. The constructor builds the widgets, has
 * UpdatePreview set up the 3D stage, and then calls ChangeTruck(0) to fill in the texts. Selector
 * messages reach OnMessage, which writes the choice into the driver's record and, in a network
 * session, restarts a delayed sync. The destructor sends a last sync and gives back the renderer
 * resources if the preview had them prepared.
 */
#include "menu/CPlaneCar.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GColorRect.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GRichText.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "net/GNetServices.h"
#include "net/GNetSession.h"
#include "race/CCarList.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelDesc.h"
#include "race/CRaceServices.h"
#include "world/GModelView.h"
#include "world/GWorld.h"
#include "world/GWorldServices.h"

namespace {

constexpr int kMsgTruckLeft = 3322;
constexpr int kMsgTruckRight = 3323;
constexpr int kMsgGears = 3324;
constexpr int kMsgSteering = 3325;
// Shares its number with the single-player start message, so confirming the exit leads wherever
// that message leads.
constexpr int kMsgExitNetworkConfirmed = kMsgSinglePlayerStart;
constexpr int kNameFont = 121;
constexpr int kTextFont = 120;
// 240 by 180 units. The selectors are placed from it too: the truck selector on its centre, the
// gearbox and steering choices on its right edge.
constexpr GRect kPreviewRect = {326, 62, 566, 242};
constexpr int kFrameWidth = 2;
constexpr int kPreviewQuality = 2;
constexpr const char* kScreen = "car plane";

} // namespace

CPlaneCar::CPlaneCar(GApp* application) : CPlaneNavBar(application, 0)
{
    CDriverDatabase* db = Drivers();
    // Without a driver database the screen acts as in single player. OnBack and OnContinue use the
    // same default, which is why they may use db unchecked in their split-screen and network
    // branches.
    const int playType = db ? db->playType : kSinglePlayer;

    m_steps = new GTextRow(app, 326, -1, kAlignTop);
    if (playType == kSinglePlayer) {
        m_steps->SetCount(2);
        m_steps->SetItem(0, MenuText(kScreen, "Select Brakkard").c_str(), 0);
        // The second step works as a shortcut: its message is handled exactly like Enter.
        m_steps->SetItem(1, MenuText(kScreen, "Select Track").c_str(), kMsgContinueArrow);
        m_steps->Select(0);
    } else {
        m_steps->SetCount(1);
        m_steps->SetItem(0, MenuText(kScreen, "\x95 Select Brakkard \x95").c_str(), 0);
        m_steps->Select(-1);
        m_steps->SetEnabled(0);
    }
    m_steps->Layout();
    AddWidget(m_steps, 0);

    m_name = AddLabel({37, 30, 303, 101}, "", kAlignLeft | kAlignTop);
    m_name->SetFont(kNameFont, -1);
    m_name->SetColor(app->colorWhite);

    m_desc = new GTextBox(app);
    m_desc->SetRect({37, 91, 301, 239});
    m_desc->SetFont(kTextFont);
    m_desc->SetAlignment(2);
    m_desc->SetLineSpacing(-6.0f);
    m_desc->SetColor(app->colorYellow);
    AddWidget(m_desc, 0);

    AddLabel({37, 249, 301, 279}, MenuText(kScreen, "Player").c_str(), kAlignLeft | kAlignTop)->SetFont(kTextFont, -1);
    const CDriverRecord* driver = Driver();
    m_player = AddLabel({37, 271, 301, 301}, driver ? driver->name.c_str() : "", kAlignLeft | kAlignTop);
    m_player->SetFont(kTextFont, -1);
    m_player->SetColor(app->colorYellow);

    std::vector<const char*> names;
    const CCarList* cars = db ? db->Cars() : nullptr;
    // With no catalogue the loop does not run and the selector gets an empty list.
    for (int i = 0; cars && i < cars->Count(); ++i) names.push_back(cars->Get(i)->name.c_str());
    m_truck = new GSelector(app, 1, 0, kAlignTop, kMsgTruckLeft, kMsgTruckRight);
    // The centre is (326 + 566) / 2 = 446.
    m_truck->SetItems((kPreviewRect.x0 + kPreviewRect.x1) / 2, 30, static_cast<int>(names.size()), names.data());
    AddWidget(m_truck, 0);

    AddLabel({326, 249, 470, 279}, MenuText(kScreen, "Gears").c_str(), kAlignLeft | kAlignTop)->SetFont(kTextFont, -1);
    AddLabel({326, 271, 470, 301}, MenuText(kScreen, "4x4 Steering").c_str(), kAlignLeft | kAlignTop)->SetFont(kTextFont, -1);
    // Kept in named strings because choices only points into them; they must live until both
    // SetItems calls are done.
    const std::string autoText = MenuText(kScreen, "Auto"), manualText = MenuText(kScreen, "Manual");
    const char* const choices[2] = {autoText.c_str(), manualText.c_str()};
    // The index is the stored value in both selectors: 0 for automatic, 1 for manual.
    m_gears = new GSelector(app, 0, 1, kAlignRight | kAlignTop, kMsgGears, 0);
    m_gears->SetItems(kPreviewRect.x1, 249, 2, choices);
    m_steering = new GSelector(app, 0, 1, kAlignRight | kAlignTop, kMsgSteering, 0);
    m_steering->SetItems(kPreviewRect.x1, 271, 2, choices);
    // The file may hold any number: a choice outside the two shows as automatic.
    if (driver) {
        m_gears->SetIndex(driver->gears == 1 ? 1 : 0);
        m_steering->SetIndex(driver->steering4x4 == 1 ? 1 : 0);
    }
    AddWidget(m_gears, 0);
    AddWidget(m_steering, 0);

    if (BackButton()) BackButton()->Show();
    // UpdatePreview goes first: it brings the stored index into range and sets the model.
    // ChangeTruck(0) then fills in the name and description without setting the model again.
    UpdatePreview();
    ChangeTruck(0);
    InvalidateAll();
}

CPlaneCar::~CPlaneCar()
{
    // A choice made less than half a second ago may still be waiting for its delayed sync, so it
    // is sent now, before the pending message is cancelled.
    if (InNetworkSession()) SyncPlayers();
    app->queue.CancelDelayed(kMsgSyncPlayers);
    // The preview's nodes and textures go with the world's content; the widget only lets go.
    if (m_resources)
        if (auto* world = dynamic_cast<GWorldServices*>(app)) world->ReleaseRendererResources();
}

CDriverDatabase* CPlaneCar::Drivers() const
{
    // Null when the application does not offer the race services; callers have to check.
    auto* race = dynamic_cast<CRaceServices*>(app);
    return race ? &race->Drivers() : nullptr;
}

CDriverRecord* CPlaneCar::Driver() const
{
    CDriverDatabase* db = Drivers();
    // Looked up on each call and not kept, so it follows currentPlayerSlot when that changes.
    return db ? db->GetPlayerDriver(db->currentPlayerSlot) : nullptr;
}

int CPlaneCar::TruckCount() const
{
    const CDriverDatabase* db = Drivers();
    return db && db->Cars() ? db->Cars()->Count() : 0;
}

bool CPlaneCar::InNetworkSession() const
{
    const CDriverDatabase* db = Drivers();
    return db && db->playType == kNetworkPlay;
}

void CPlaneCar::SyncPlayers()
{
    if (auto* net = dynamic_cast<GNetServices*>(app)) net->Net().SyncLocalPlayers();
}

void CPlaneCar::UpdatePreview()
{
    CDriverRecord* driver = Driver();
    const int trucks = TruckCount();
    // The inner max keeps the upper bound at 0 for an empty catalogue, since std::clamp needs low
    // <= high. With 5 trucks a stored index of 9 becomes 4.
    if (driver) driver->carIndex = std::clamp(driver->carIndex, 0, std::max(0, trucks - 1));

    auto* world = dynamic_cast<GWorldServices*>(app);
    auto* race = dynamic_cast<CRaceServices*>(app);
    if (world && race) {
        // A level description without a level: the preview gets the default light and sky.
        world->InitRenderer();
        // Tells the destructor that there are resources to release.
        m_resources = true;
        // Taken by reference, so the defaults and the load below replace what the race's level
        // description held.
        CLevelDesc& level = race->Level();
        level.SetDefaults();
        level.Load(nullptr, nullptr, kPreviewQuality, gc->config, world->Textures(), &world->World());
        level.ApplyToWorld(world->World().context, app->activeRend);
    }

    m_preview = new GModelView(app, kPreviewRect);
    m_preview->SetBackdrop(kStage);
    // Drivers() and Cars() need no check here: a driver implies a database, and a truck count
    // above zero implies a catalogue.
    const CCarEntry* entry = driver && trucks > 0 ? Drivers()->Cars()->Get(driver->carIndex) : nullptr;
    if (entry) m_preview->SetModel(entry->file.c_str(), 0, -1.0f);
    m_preview->SetFocusable(1);

    m_frame = new GColorRect(app);
    // Two units wider than the preview on each side: 324, 60 to 568, 244.
    m_frame->SetRect({kPreviewRect.x0 - kFrameWidth, kPreviewRect.y0 - kFrameWidth, kPreviewRect.x1 + kFrameWidth,
                      kPreviewRect.y1 + kFrameWidth});
    m_frame->SetCorners(0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000);
    AddWidget(m_frame, 0);
    AddWidget(m_preview, 1);
    // Comes last, once the stage and model are chosen, and only if the renderer was prepared
    // above.
    if (world && m_resources) world->LoadRendererResources();
}

void CPlaneCar::ChangeTruck(int step)
{
    CDriverRecord* driver = Driver();
    const int trucks = TruckCount();
    if (!driver || trucks <= 0) return;
    // Stops at the ends. On the last of 5 trucks a step of +1 gives index 4 again, so changed is
    // false and the model is left alone, while the texts are simply set again.
    const int index = std::clamp(driver->carIndex + step, 0, trucks - 1);
    const CCarEntry* entry = Drivers()->Cars()->Get(index);
    const bool changed = index != driver->carIndex || step == 0;
    driver->carIndex = index;
    // The key is written together with the index so that both name the same truck.
    driver->carKey = entry->key;
    // Step 0 is the constructor's first fill, when UpdatePreview has already set the model.
    if (changed && m_preview && step != 0) m_preview->SetModel(entry->file.c_str(), 0, -1.0f);
    // Puts the selector back on the clamped index, so it cannot drift from the record.
    m_truck->SetIndex(index);
    m_truck->Layout();
    m_name->SetText(entry->name.c_str());
    m_desc->SetText(entry->desc.c_str());
    m_desc->Layout();
    InvalidateAll();
    app->queue.Post(kMsgRedraw);
}

// Split screen goes back to the player's driver step. A network session asks first, and only while
// a set-up is in progress; otherwise Back has no effect there. Single player clears the set-up
// flag and returns to the driver step.
int CPlaneCar::OnBack()
{
    CDriverDatabase* db = Drivers();
    const int playType = db ? db->playType : kSinglePlayer;
    if (playType == kSplitScreen) {
        app->queue.Post(kMsgPlayerDriverStep);
    } else if (playType == kNetworkPlay) {
        if (db->setUpInProgress) {
            const std::string title = MenuText("message box", "Warning");
            const std::string text = MenuText(kScreen, "Do you want to exit network mode?");
            CPlaneMessageBox* box = ShowMessageBox(app, this, 1, kBoxButtonsYesNo, title.c_str(), "%s", text.c_str());
            if (box) box->SetAnswer(0, kMsgExitNetworkConfirmed, 0);
        }
    } else {
        if (db) db->setUpInProgress = 0;
        app->queue.Post(kMsgDriverStep);
    }
    return 1;
}

int CPlaneCar::OnContinue()
{
    CDriverDatabase* db = Drivers();
    const int playType = db ? db->playType : kSinglePlayer;
    // Once: a second Enter for the first player's truck would be taken as the second player's.
    if (!m_goOn.First()) return 1;
    if (playType == kNetworkPlay) {
        // In split screen the two players pass through this step in turn. Continue in slot 0 moves
        // on to slot 1 and back to the driver step; Continue in slot 1 falls through to the track
        // step.
        app->queue.Post(kMsgGatherStep);
    } else if (playType == kSplitScreen && db->currentPlayerSlot == 0) {
        db->currentPlayerSlot = 1;
        app->queue.Post(kMsgPlayerDriverStep);
    } else {
        app->queue.Post(kMsgTrackStep);
    }
    // Left to the parent as well, which does not act on it.
    return 0;
}

int CPlaneCar::OnMessage(const GMessage& message)
{
    CDriverRecord* driver = Driver();
    switch (message.id) {
    case kMsgTruckLeft:
    case kMsgTruckRight:
    case kMsgGears:
    case kMsgSteering:
        if (message.id == kMsgTruckLeft) ChangeTruck(-1);
        if (message.id == kMsgTruckRight) ChangeTruck(1);
        // Without a driver the choice has nowhere to go and is dropped.
        if (message.id == kMsgGears && driver) driver->gears = m_gears->GetIndex();
        if (message.id == kMsgSteering && driver) driver->steering4x4 = m_steering->GetIndex();
        // The other computers hear of the choice once it has settled for half a second.
        if (InNetworkSession()) {
            // Cancelling before posting restarts the wait, so a burst of changes gives one sync:
            // changes at 0, 300 and 600 ms are sent once, at 1100 ms.
            app->queue.CancelDelayed(kMsgSyncPlayers);
            app->queue.PostDelayed(kMsgSyncPlayers, kSyncDelayMs);
        }
        return 1;
    case kMsgSyncPlayers:
        SyncPlayers();
        return 1;
    case kMsgMenuBack:
    case kMsgNavBack:
        return OnBack();
    case kMsgMenuEnter:
    case kMsgContinueArrow:
        return OnContinue();
    default:
        return CPlaneNavBar::OnMessage(message);
    }
}
