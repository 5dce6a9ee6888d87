#pragma once
#include <array>
#include <string>
#include <vector>

#include "KRaceData.h"
#include "KShadowWriter.h"
#include "KWorldWriter.h"

// The demo truck: its library entry (body, four wheels, two axles and the exhaust's smoke) and
// its catalogue description. The model's origin lies on the ground under the middle of the
// truck, x to the right, y forward, z up; the wheels stand on the ground at rest.
namespace kdata {

// The library entry's name, which the catalogue entry's "file" gives, and the catalogue key.
extern const char* const kDemoTruckName;   // "demo"

// The tyres: radius and width (the wheel object's box is 2 x radius high and width wide), and
// the wheel centres of the left front and left back wheel (the right ones mirror them in x).
constexpr float kDemoTruckWheelRadius = 0.45f;
constexpr float kDemoTruckWheelWidth = 0.32f;
constexpr std::array<float, 3> kDemoTruckFrontWheel{-0.9f, 1.4f, kDemoTruckWheelRadius};
constexpr std::array<float, 3> kDemoTruckBackWheel{-0.9f, -1.3f, kDemoTruckWheelRadius};
// The axle bars between the wheels: their width across x gives the axle's tilt factor.
constexpr float kDemoTruckAxleWidth = 1.5f;
// The body's lowest and highest corners (chassis and cab together), and the textures the body
// and the tyres are painted with (red and near black, so pictures tell them apart).
constexpr std::array<float, 3> kDemoTruckBodyLow{-0.95f, -2.2f, 0.55f};
constexpr std::array<float, 3> kDemoTruckBodyHigh{0.95f, 2.2f, 2.0f};
// The cab over the chassis's front half (its box in the model), and the driver's eye in it,
// where the truck's inside camera rides.
constexpr std::array<float, 3> kDemoTruckCabLow{-0.9f, 0.2f, 1.25f};
constexpr std::array<float, 3> kDemoTruckCabHigh{0.9f, 1.9f, 2.0f};
constexpr std::array<float, 3> kDemoTruckCabEye{0.0f, 1.3f, 1.7f};
extern const char* const kDemoTruckPaint;   // "paint"
extern const char* const kDemoTruckTyre;    // "tyre"
// The second truck of the demo: the same build in a blue paint, so a player has a choice.
extern const char* const kDemoSecondTruckName;    // "dune"
extern const char* const kDemoSecondTruckPaint;   // "paint_blue"

// The truck's library entry under the name, its body painted with the texture.
KLibraryEntry DemoTruckEntry(const char* name = kDemoTruckName, const char* paint = kDemoTruckPaint);
KShadowModelDesc DemoTruckShadow();
// The catalogue entry: parameters that drive well on the demo valley.
TruckDesc DemoTruckDesc();
TruckDesc DemoSecondTruckDesc();
// The stage the menus show a truck on: a low metal platform, its top at the ground (z 0).
extern const char* const kDemoPreviewStage;   // "mm_preview"
constexpr float kDemoPreviewStageHalf = 3.5f;
KLibraryEntry DemoPreviewStageEntry();
// The rolling and braking sounds of the grounds the demo level is made of (the valley floor's
// "Sand", "Gravel", "Grass" and "Wood"), as section "material" holds them.
std::vector<GroundMaterialDesc> DemoGroundMaterials();

}  // namespace kdata
