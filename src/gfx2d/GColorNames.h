/*
 * Declares a table of named colours, a search over it and one constant per name. Text goes through
 * FindNamedColor, which yields a table entry or null, while code names a constant and skips the
 * search. The count and the constants cover the same 139 names, so a new colour needs a new
 * constant, a higher count and a table entry at the matching place.
 */
#pragma once
#include <cstddef>

#include "core/GMath.h"

// The colours the game knows by name, with the values of the CSS colour keywords of the same
// names. The rich-text markup looks names up in the table; code uses the constants directly.

struct GNamedColor {
    const char* name;   // lower-case, at most 20 characters
    // Holds no alpha, so a user that needs one has to add it, as GColorRect::SetColor does with
    // 255.
    GColor24 color;
};

// The bound of the table. A definition with more entries than this doesn't compile; one with fewer
// still does, and leaves the remaining entries with a null name.
constexpr int kNamedColorCount = 139;
// The extern is needed because a const object at namespace scope is otherwise private to its
// source file. The defining file has to see this declaration too, or the linker won't find the
// table.
extern const GNamedColor GColorNames[kNamedColorCount];

// The first entry whose name has `length` characters and equals the token without regard to
// case; null when none does.
const GNamedColor* FindNamedColor(const char* token, size_t length);

// One constant per name, in table order.
namespace GColors {
// Only declared here, without values, so none of these can be used where a constant expression is
// required, such as a constexpr initialiser.
extern const GColor24 aliceblue;
extern const GColor24 antiquewhite;
// CSS gives aqua and cyan the same value, so a colour can't always be turned back into one name.
extern const GColor24 aqua;
extern const GColor24 aquamarine;
extern const GColor24 azure;
extern const GColor24 beige;
extern const GColor24 bisque;
extern const GColor24 black;
extern const GColor24 blanchedalmond;
extern const GColor24 blue;
extern const GColor24 blueviolet;
extern const GColor24 brown;
extern const GColor24 burlywood;
extern const GColor24 cadetblue;
extern const GColor24 chartreuse;
extern const GColor24 chocolate;
extern const GColor24 coral;
extern const GColor24 cornflowerblue;
extern const GColor24 cornsilk;
extern const GColor24 crimson;
extern const GColor24 cyan;
extern const GColor24 darkblue;
extern const GColor24 darkcyan;
extern const GColor24 darkgoldenrod;
// Comes before darkgreen although it sorts after it: the order isn't strictly alphabetical, and a
// binary search by name could miss entries. In CSS this grey is lighter than plain grey.
extern const GColor24 darkgrey;
extern const GColor24 darkgreen;
extern const GColor24 darkkhaki;
extern const GColor24 darkmagenta;
extern const GColor24 darkolivegreen;
extern const GColor24 darkorange;
extern const GColor24 darkorchid;
extern const GColor24 darkred;
extern const GColor24 darksalmon;
extern const GColor24 darkseagreen;
extern const GColor24 darkslateblue;
extern const GColor24 darkslategray;
extern const GColor24 darkturquoise;
extern const GColor24 darkviolet;
extern const GColor24 deeppink;
extern const GColor24 deepskyblue;
extern const GColor24 dimgray;
extern const GColor24 dodgerblue;
extern const GColor24 firebrick;
extern const GColor24 floralwhite;
extern const GColor24 forestgreen;
// Has the same CSS value as magenta.
extern const GColor24 fuchsia;
extern const GColor24 gainsboro;
extern const GColor24 ghostwhite;
extern const GColor24 gold;
extern const GColor24 goldenrod;
extern const GColor24 grey;
// The CSS green is the darker (0, 128, 0); full-strength (0, 255, 0) is lime.
extern const GColor24 green;
extern const GColor24 greenyellow;
extern const GColor24 honeydew;
extern const GColor24 hotpink;
extern const GColor24 indianred;
extern const GColor24 indigo;
extern const GColor24 ivory;
extern const GColor24 khaki;
extern const GColor24 lavender;
extern const GColor24 lavenderblush;
extern const GColor24 lawngreen;
extern const GColor24 lemonchiffon;
extern const GColor24 lightblue;
extern const GColor24 lightcoral;
extern const GColor24 lightcyan;
// With 20 letters this reaches the length limit stated for GNamedColor::name.
extern const GColor24 lightgoldenrodyellow;
extern const GColor24 lightgreen;
extern const GColor24 lightgrey;
extern const GColor24 lightpink;
extern const GColor24 lightsalmon;
extern const GColor24 lightseagreen;
extern const GColor24 lightskyblue;
extern const GColor24 lightslategray;
extern const GColor24 lightsteelblue;
extern const GColor24 lightyellow;
extern const GColor24 lime;
extern const GColor24 limegreen;
extern const GColor24 linen;
extern const GColor24 magenta;
extern const GColor24 maroon;
extern const GColor24 mediumaquamarine;
extern const GColor24 mediumblue;
extern const GColor24 mediumorchid;
extern const GColor24 mediumpurple;
extern const GColor24 mediumseagreen;
extern const GColor24 mediumslateblue;
extern const GColor24 mediumspringgreen;
extern const GColor24 mediumturquoise;
extern const GColor24 mediumvioletred;
extern const GColor24 midnightblue;
extern const GColor24 mintcream;
extern const GColor24 mistyrose;
extern const GColor24 moccasin;
extern const GColor24 navajowhite;
extern const GColor24 navy;
extern const GColor24 oldlace;
extern const GColor24 olive;
extern const GColor24 olivedrab;
extern const GColor24 orange;
extern const GColor24 orangered;
extern const GColor24 orchid;
extern const GColor24 palegoldenrod;
extern const GColor24 palegreen;
extern const GColor24 paleturquoise;
extern const GColor24 palevioletred;
extern const GColor24 papayawhip;
extern const GColor24 peachpuff;
extern const GColor24 peru;
extern const GColor24 pink;
extern const GColor24 plum;
extern const GColor24 powderblue;
extern const GColor24 purple;
extern const GColor24 red;
extern const GColor24 rosybrown;
extern const GColor24 royalblue;
extern const GColor24 saddlebrown;
extern const GColor24 salmon;
extern const GColor24 sandybrown;
extern const GColor24 seagreen;
extern const GColor24 seashell;
extern const GColor24 sienna;
extern const GColor24 silver;
extern const GColor24 skyblue;
extern const GColor24 slateblue;
extern const GColor24 slategray;
extern const GColor24 snow;
extern const GColor24 springgreen;
extern const GColor24 steelblue;
extern const GColor24 teal;
extern const GColor24 thistle;
extern const GColor24 tomato;
extern const GColor24 turquoise;
extern const GColor24 violet;
extern const GColor24 wheat;
extern const GColor24 white;
extern const GColor24 whitesmoke;
extern const GColor24 yellow;
extern const GColor24 yellowgreen;
} // namespace GColors
