#pragma once
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GAppBase.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GDevSwitches.h"
#include "core/GInput.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"

// Key bindings as a script: the pressed controls of every binding set but -1 (nothing), and the
// set and device the truck last asked with.
struct ScriptedBindings : CCarBindings {
    int IsControlActive(int set, int device, int control) override
    {
        lastSet = set;
        lastDevice = device;
        return set >= 0 && pressed[control] ? 1 : 0;
    }
    int IsTypingCommand() override { return typing; }
    void Press(std::initializer_list<int> held)
    {
        for (uint8_t& p : pressed) p = 0;
        for (int c : held) pressed[c] = 1;
    }

    uint8_t pressed[kCarControlCount] = {};
    int typing = 0;
    int lastSet = -99;
    int lastDevice = -99;
};

// A race that records what the truck asks of it, with rescue points placed by the test.
struct ScriptedRace : CCarRace {
    struct Point {
        GVector position;
        Matrix33 orientation;   // rows: the point's axes, the second its forward direction
    };
    struct Message {
        std::string text;
        int style, colour;
        float scale;
    };
    int IsRaceRunning() override { return running; }
    int HasCamera(CCar&) override { return camera; }
    int IsCurrentCamera(CCar&) override { return currentCamera; }
    void ShowMessage(CCar&, int style, int colour, const char* title, const char* subtitle, float scale) override
    {
        messages.push_back({title, style, colour, scale});
    }
    void ChangeCamera(CCar&, int operation) override { cameraOps.push_back(operation); }
    int AllDrivenByComputer() override { return allByComputer; }
    int IsOptimizing() override { return optimizing; }
    void OptimizerRescueStep(CCar&) override { ++optimizerSteps; }
    void CheckDamage(CCar&) override { ++damageChecks; }
    int RescuePointCount() override { return static_cast<int>(points.size()); }
    void RescuePoint(int index, GVector& position, Matrix33& orientation) override
    {
        position = points[static_cast<size_t>(index)].position;
        orientation = points[static_cast<size_t>(index)].orientation;
    }
    // A point whose forward direction is (fx, fy, 0), upright.
    void AddPoint(const GVector& p, float fx, float fy)
    {
        Point pt{p, {}};
        float* m = pt.orientation.m;
        m[0] = fy, m[1] = -fx, m[2] = 0.0f;
        m[3] = fx, m[4] = fy, m[5] = 0.0f;
        m[6] = 0.0f, m[7] = 0.0f, m[8] = 1.0f;
        points.push_back(pt);
    }

    // The race the computer driver sees: the game mode, the active checkpoints and wrecks, and
    // the race-wide taken flags of the wrecks.
    int GraphGameMode() override { return mode; }
    int ActiveCount(int group) override { return static_cast<int>(objects[group].size()); }
    const GCheckpoint* ActiveObject(int group, int index) override
    {
        return index >= 0 && index < ActiveCount(group) ? objects[group][static_cast<size_t>(index)] : nullptr;
    }
    int WreckTakenByAll(int index) override
    {
        return index >= 0 && index < static_cast<int>(takenByAll.size()) ? takenByAll[static_cast<size_t>(index)] : 0;
    }
    int mode = kModeFreeRun;
    std::vector<const GCheckpoint*> objects[9];
    std::vector<int> takenByAll;

    int running = 0, camera = 0, currentCamera = 0, optimizing = 0, allByComputer = 0;
    int optimizerSteps = 0, damageChecks = 0;
    std::vector<int> cameraOps;
    std::vector<Message> messages;
    std::vector<Point> points;
};

// One truck in a bare rigid-body world (not filed in it), with scripted bindings and race, the
// game parameters, the developer switches, a configuration store and an application's input.
class CarControlWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = new GClass;
        app = std::make_unique<GAppBase>();
        world.bindings = &bindings;
        world.race = &race;
        world.params = &params;
        world.config = &config;
        world.switches = switches;
        world.input = &app->input;
        world.frameClock = &frameClock;
        car = std::make_unique<CCar>(&world, "driver", 1);
        car->raceState = CCar::kRacing;
        car->SetController(kDriverLocal, 0, kControllerKeys0);
        car->dynamic.R.SetIdentity();
    }
    void TearDown() override
    {
        car.reset();
        app.reset();
        gc = nullptr;
        delete engine;
    }
    // Sets the world's clock to the tick (nothing is filed, so nothing else moves).
    void Clock(int tick) { world.Simulate(tick, 0, 0, 0); }
    // The text under joy/<section>/<key>, or "<missing>".
    std::string Joy(const char* section, const char* key)
    {
        GConfigHandle h = config.Open("joy", section);
        std::string text = config.ReadValue(h, key) == 0 ? std::string(config.value) : "<missing>";
        config.CloseSection(h);
        return text;
    }

    GClass* engine = nullptr;
    GConfig config;
    GameParams params;
    float switches[kSwitchCount] = {};
    float frameClock = 1000.0f;   // far from the simulation clock: nothing here may count on it
    ScriptedBindings bindings;
    ScriptedRace race;
    std::unique_ptr<GAppBase> app;
    CRigidBodyWorld world;
    std::unique_ptr<CCar> car;
};
