// The race's parameter editor: pages through the parameter tables during a race and changes,
// resets, reloads and saves their values.
#include <algorithm>

#include "race/CLevel.h"

void CLevel::OpenEditor(int category)
{
    editor.category = std::clamp(category, 0, EditorState::kCategories - 1);
    editor.open = 1;
    editor.typing = 0;
}

void CLevel::DrawEditor(int x, int y)
{
    (void)x;
    (void)y;
}
