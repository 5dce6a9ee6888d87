/*
 * Holds the named colours twice, as a table searched by name at run time and as constants for use
 * in code. FindNamedColor serves text that names a colour, while code such as the list highlight
 * takes a constant directly. Nothing links the two sets, so a changed or added colour has to be
 * entered in both, with its bytes in blue, green, red order.
 */
#include "gfx2d/GColorNames.h"

#include <cstring>

// Colours are stored blue, green, red.
const GNamedColor GColorNames[kNamedColorCount] = {
    {"aliceblue", {255, 248, 240}},
    {"antiquewhite", {215, 235, 250}},
    {"aqua", {255, 255, 0}},
    {"aquamarine", {212, 255, 127}},
    {"azure", {255, 255, 240}},
    {"beige", {220, 245, 245}},
    {"bisque", {196, 228, 255}},
    {"black", {0, 0, 0}},
    {"blanchedalmond", {205, 235, 255}},
    {"blue", {255, 0, 0}},
    {"blueviolet", {226, 43, 138}},
    {"brown", {42, 42, 165}},
    {"burlywood", {135, 184, 222}},
    {"cadetblue", {160, 158, 95}},
    {"chartreuse", {0, 255, 127}},
    {"chocolate", {30, 105, 210}},
    {"coral", {80, 127, 255}},
    {"cornflowerblue", {237, 149, 100}},
    {"cornsilk", {220, 248, 255}},
    {"crimson", {60, 20, 220}},
    {"cyan", {255, 255, 0}},
    {"darkblue", {139, 0, 0}},
    {"darkcyan", {139, 139, 0}},
    {"darkgoldenrod", {11, 134, 184}},
    {"darkgrey", {169, 169, 169}},
    {"darkgreen", {0, 100, 0}},
    {"darkkhaki", {107, 183, 189}},
    {"darkmagenta", {139, 0, 139}},
    {"darkolivegreen", {47, 107, 85}},
    {"darkorange", {0, 140, 255}},
    {"darkorchid", {204, 50, 153}},
    {"darkred", {0, 0, 139}},
    {"darksalmon", {122, 150, 233}},
    {"darkseagreen", {143, 188, 143}},
    {"darkslateblue", {139, 61, 72}},
    {"darkslategray", {79, 79, 47}},
    {"darkturquoise", {209, 206, 0}},
    {"darkviolet", {211, 0, 148}},
    {"deeppink", {147, 20, 255}},
    {"deepskyblue", {255, 191, 0}},
    {"dimgray", {105, 105, 105}},
    {"dodgerblue", {255, 144, 30}},
    {"firebrick", {34, 34, 178}},
    {"floralwhite", {240, 250, 255}},
    {"forestgreen", {34, 139, 34}},
    {"fuchsia", {255, 0, 255}},
    {"gainsboro", {220, 220, 220}},
    {"ghostwhite", {255, 248, 248}},
    {"gold", {0, 215, 255}},
    {"goldenrod", {32, 165, 218}},
    {"grey", {128, 128, 128}},
    {"green", {0, 128, 0}},
    {"greenyellow", {47, 255, 173}},
    {"honeydew", {240, 255, 240}},
    {"hotpink", {180, 105, 255}},
    {"indianred", {92, 92, 205}},
    {"indigo", {130, 0, 75}},
    {"ivory", {240, 255, 255}},
    {"khaki", {140, 230, 240}},
    {"lavender", {250, 230, 230}},
    {"lavenderblush", {245, 240, 255}},
    {"lawngreen", {0, 252, 124}},
    {"lemonchiffon", {205, 250, 255}},
    {"lightblue", {230, 216, 173}},
    {"lightcoral", {128, 128, 240}},
    {"lightcyan", {255, 255, 224}},
    {"lightgoldenrodyellow", {210, 250, 250}},
    {"lightgreen", {144, 238, 144}},
    {"lightgrey", {211, 211, 211}},
    {"lightpink", {193, 182, 255}},
    {"lightsalmon", {122, 160, 255}},
    {"lightseagreen", {170, 178, 32}},
    {"lightskyblue", {250, 206, 135}},
    {"lightslategray", {153, 136, 119}},
    {"lightsteelblue", {222, 196, 176}},
    {"lightyellow", {224, 255, 255}},
    {"lime", {0, 255, 0}},
    {"limegreen", {50, 205, 50}},
    {"linen", {230, 240, 250}},
    {"magenta", {255, 0, 255}},
    {"maroon", {0, 0, 128}},
    {"mediumaquamarine", {170, 205, 102}},
    {"mediumblue", {205, 0, 0}},
    {"mediumorchid", {211, 85, 186}},
    {"mediumpurple", {219, 112, 147}},
    {"mediumseagreen", {113, 179, 60}},
    {"mediumslateblue", {238, 104, 123}},
    {"mediumspringgreen", {154, 250, 0}},
    {"mediumturquoise", {204, 209, 72}},
    {"mediumvioletred", {133, 21, 199}},
    {"midnightblue", {112, 25, 25}},
    {"mintcream", {250, 255, 245}},
    {"mistyrose", {225, 228, 255}},
    {"moccasin", {181, 228, 255}},
    {"navajowhite", {173, 222, 255}},
    {"navy", {128, 0, 0}},
    {"oldlace", {230, 245, 253}},
    {"olive", {0, 128, 128}},
    {"olivedrab", {35, 142, 107}},
    {"orange", {0, 165, 255}},
    {"orangered", {0, 69, 255}},
    {"orchid", {214, 112, 218}},
    {"palegoldenrod", {170, 232, 238}},
    {"palegreen", {152, 251, 152}},
    {"paleturquoise", {238, 238, 175}},
    {"palevioletred", {147, 112, 219}},
    {"papayawhip", {213, 239, 255}},
    {"peachpuff", {185, 218, 255}},
    {"peru", {63, 133, 205}},
    {"pink", {203, 192, 255}},
    {"plum", {221, 160, 221}},
    {"powderblue", {230, 224, 176}},
    {"purple", {128, 0, 128}},
    {"red", {0, 0, 255}},
    {"rosybrown", {143, 143, 188}},
    {"royalblue", {225, 105, 65}},
    {"saddlebrown", {19, 69, 139}},
    {"salmon", {114, 128, 250}},
    {"sandybrown", {96, 164, 244}},
    {"seagreen", {87, 139, 46}},
    {"seashell", {238, 245, 255}},
    {"sienna", {45, 82, 160}},
    {"silver", {192, 192, 192}},
    {"skyblue", {235, 206, 135}},
    {"slateblue", {205, 90, 106}},
    {"slategray", {144, 128, 112}},
    {"snow", {250, 250, 255}},
    {"springgreen", {127, 255, 0}},
    {"steelblue", {180, 130, 70}},
    {"teal", {128, 128, 0}},
    {"thistle", {216, 191, 216}},
    {"tomato", {71, 99, 255}},
    {"turquoise", {208, 224, 64}},
    {"violet", {238, 130, 238}},
    {"wheat", {179, 222, 245}},
    {"white", {255, 255, 255}},
    {"whitesmoke", {245, 245, 245}},
    {"yellow", {0, 255, 255}},
    {"yellowgreen", {50, 205, 154}},
};

// Looks a name up by walking the table and comparing letter by letter, ignoring the case of A to Z
// in the token. The length is passed in, so the token may be a piece of a longer string and needs
// no terminator. The result points into the static table and must not be freed; it is null for a
// null token, an unknown name or a length of 0, since no entry has an empty name.
const GNamedColor* FindNamedColor(const char* token, size_t length)
{
    if (!token) return nullptr;
    for (const GNamedColor& entry : GColorNames) {
        // Equal lengths are required before any letter is compared. This stops "dark" from
        // matching "darkblue" and keeps the index below inside both strings.
        if (std::strlen(entry.name) != length) continue;
        size_t i = 0;
        while (i < length) {
            char c = token[i];
            // Only the token is lowered, so table names must be written in lower case; an entry
            // with a capital letter could never be found.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != entry.name[i]) break;
            ++i;
        }
        // The index reaches the full length only if no letter differed; a mismatch leaves the loop
        // earlier and the search goes on with the next entry.
        if (i == length) return &entry;
    }
    return nullptr;
}

// Constant-initialised, so they hold their values before any code runs.
namespace GColors {
// Read backwards for the usual order: red 240, green 248, blue 255.
const GColor24 aliceblue = {255, 248, 240};
const GColor24 antiquewhite = {215, 235, 250};
// Has the same value as cyan, so a colour alone cannot tell which of the two names it came from.
const GColor24 aqua = {255, 255, 0};
const GColor24 aquamarine = {212, 255, 127};
const GColor24 azure = {255, 255, 240};
const GColor24 beige = {220, 245, 245};
const GColor24 bisque = {196, 228, 255};
// Equal bytes read the same in either order, so black, white and the greys cannot reveal a
// mixed-up byte order; blue and red can.
const GColor24 black = {0, 0, 0};
const GColor24 blanchedalmond = {205, 235, 255};
// The full byte comes first here and last in red.
const GColor24 blue = {255, 0, 0};
const GColor24 blueviolet = {226, 43, 138};
const GColor24 brown = {42, 42, 165};
const GColor24 burlywood = {135, 184, 222};
const GColor24 cadetblue = {160, 158, 95};
// Differs from lawngreen by only 3 in green and 3 in red.
const GColor24 chartreuse = {0, 255, 127};
const GColor24 chocolate = {30, 105, 210};
const GColor24 coral = {80, 127, 255};
const GColor24 cornflowerblue = {237, 149, 100};
const GColor24 cornsilk = {220, 248, 255};
const GColor24 crimson = {60, 20, 220};
const GColor24 cyan = {255, 255, 0};
const GColor24 darkblue = {139, 0, 0};
const GColor24 darkcyan = {139, 139, 0};
const GColor24 darkgoldenrod = {11, 134, 184};
// At 169 this is lighter than grey, which is 128, in spite of its name. It is spelled with an e,
// and the table has no second spelling.
const GColor24 darkgrey = {169, 169, 169};
const GColor24 darkgreen = {0, 100, 0};
const GColor24 darkkhaki = {107, 183, 189};
const GColor24 darkmagenta = {139, 0, 139};
const GColor24 darkolivegreen = {47, 107, 85};
const GColor24 darkorange = {0, 140, 255};
const GColor24 darkorchid = {204, 50, 153};
const GColor24 darkred = {0, 0, 139};
const GColor24 darksalmon = {122, 150, 233};
const GColor24 darkseagreen = {143, 188, 143};
const GColor24 darkslateblue = {139, 61, 72};
// Not a neutral grey: blue and green are 79 but red only 47. The slate names are spelled with an
// a.
const GColor24 darkslategray = {79, 79, 47};
const GColor24 darkturquoise = {209, 206, 0};
const GColor24 darkviolet = {211, 0, 148};
const GColor24 deeppink = {147, 20, 255};
const GColor24 deepskyblue = {255, 191, 0};
// Spelled with an a, unlike grey, darkgrey and lightgrey; a lookup of "dimgrey" finds nothing. At
// 105 it is the darkest of the neutral greys here.
const GColor24 dimgray = {105, 105, 105};
const GColor24 dodgerblue = {255, 144, 30};
const GColor24 firebrick = {34, 34, 178};
const GColor24 floralwhite = {240, 250, 255};
const GColor24 forestgreen = {34, 139, 34};
// The same value as magenta.
const GColor24 fuchsia = {255, 0, 255};
const GColor24 gainsboro = {220, 220, 220};
const GColor24 ghostwhite = {255, 248, 248};
const GColor24 gold = {0, 215, 255};
const GColor24 goldenrod = {32, 165, 218};
// The table knows this colour only as "grey"; "gray" is not found.
const GColor24 grey = {128, 128, 128};
// Half strength, 128; the full 255 green is called lime.
const GColor24 green = {0, 128, 0};
// Easily confused with yellowgreen: this one is the brighter, with green 255 against 205.
const GColor24 greenyellow = {47, 255, 173};
const GColor24 honeydew = {240, 255, 240};
const GColor24 hotpink = {180, 105, 255};
const GColor24 indianred = {92, 92, 205};
const GColor24 indigo = {130, 0, 75};
const GColor24 ivory = {240, 255, 255};
const GColor24 khaki = {140, 230, 240};
const GColor24 lavender = {250, 230, 230};
const GColor24 lavenderblush = {245, 240, 255};
const GColor24 lawngreen = {0, 252, 124};
const GColor24 lemonchiffon = {205, 250, 255};
const GColor24 lightblue = {230, 216, 173};
const GColor24 lightcoral = {128, 128, 240};
const GColor24 lightcyan = {255, 255, 224};
const GColor24 lightgoldenrodyellow = {210, 250, 250};
const GColor24 lightgreen = {144, 238, 144};
// At 211 it lies between silver, 192, and gainsboro, 220.
const GColor24 lightgrey = {211, 211, 211};
const GColor24 lightpink = {193, 182, 255};
const GColor24 lightsalmon = {122, 160, 255};
const GColor24 lightseagreen = {170, 178, 32};
const GColor24 lightskyblue = {250, 206, 135};
const GColor24 lightslategray = {153, 136, 119};
const GColor24 lightsteelblue = {222, 196, 176};
const GColor24 lightyellow = {224, 255, 255};
const GColor24 lime = {0, 255, 0};
const GColor24 limegreen = {50, 205, 50};
const GColor24 linen = {230, 240, 250};
const GColor24 magenta = {255, 0, 255};
// Red at 128, the half-strength counterpart of red; navy, green, olive, teal and purple use 128 in
// the same way.
const GColor24 maroon = {0, 0, 128};
const GColor24 mediumaquamarine = {170, 205, 102};
const GColor24 mediumblue = {205, 0, 0};
const GColor24 mediumorchid = {211, 85, 186};
const GColor24 mediumpurple = {219, 112, 147};
const GColor24 mediumseagreen = {113, 179, 60};
const GColor24 mediumslateblue = {238, 104, 123};
const GColor24 mediumspringgreen = {154, 250, 0};
const GColor24 mediumturquoise = {204, 209, 72};
const GColor24 mediumvioletred = {133, 21, 199};
const GColor24 midnightblue = {112, 25, 25};
const GColor24 mintcream = {250, 255, 245};
const GColor24 mistyrose = {225, 228, 255};
const GColor24 moccasin = {181, 228, 255};
const GColor24 navajowhite = {173, 222, 255};
const GColor24 navy = {128, 0, 0};
const GColor24 oldlace = {230, 245, 253};
const GColor24 olive = {0, 128, 128};
const GColor24 olivedrab = {35, 142, 107};
// Red 255, green 165, blue 0. Read in the wrong order, it would come out as a light blue.
const GColor24 orange = {0, 165, 255};
const GColor24 orangered = {0, 69, 255};
const GColor24 orchid = {214, 112, 218};
const GColor24 palegoldenrod = {170, 232, 238};
const GColor24 palegreen = {152, 251, 152};
const GColor24 paleturquoise = {238, 238, 175};
const GColor24 palevioletred = {147, 112, 219};
const GColor24 papayawhip = {213, 239, 255};
const GColor24 peachpuff = {185, 218, 255};
const GColor24 peru = {63, 133, 205};
const GColor24 pink = {203, 192, 255};
const GColor24 plum = {221, 160, 221};
const GColor24 powderblue = {230, 224, 176};
const GColor24 purple = {128, 0, 128};
// Only the last byte is set, as red is stored last.
const GColor24 red = {0, 0, 255};
const GColor24 rosybrown = {143, 143, 188};
const GColor24 royalblue = {225, 105, 65};
const GColor24 saddlebrown = {19, 69, 139};
const GColor24 salmon = {114, 128, 250};
const GColor24 sandybrown = {96, 164, 244};
const GColor24 seagreen = {87, 139, 46};
const GColor24 seashell = {238, 245, 255};
const GColor24 sienna = {45, 82, 160};
const GColor24 silver = {192, 192, 192};
const GColor24 skyblue = {235, 206, 135};
const GColor24 slateblue = {205, 90, 106};
const GColor24 slategray = {144, 128, 112};
const GColor24 snow = {250, 250, 255};
const GColor24 springgreen = {127, 255, 0};
const GColor24 steelblue = {180, 130, 70};
const GColor24 teal = {128, 128, 0};
const GColor24 thistle = {216, 191, 216};
const GColor24 tomato = {71, 99, 255};
const GColor24 turquoise = {208, 224, 64};
const GColor24 violet = {238, 130, 238};
const GColor24 wheat = {179, 222, 245};
const GColor24 white = {255, 255, 255};
const GColor24 whitesmoke = {245, 245, 245};
// Blue is 0, with green and red full. The list highlight frames the row under the pointer in this
// colour, but fills the selected row from a literal of its own, so a change here alters only the
// frame.
const GColor24 yellow = {0, 255, 255};
// Red 154, green 205, blue 50.
const GColor24 yellowgreen = {50, 205, 154};
} // namespace GColors
