#pragma once
// The pictures compiled into the program (src/res/ostrelin.qrc): the program
// icon and the hit list's picture strips.

#include <QIcon>

// Registers the compiled-in pictures; resources of a static library are not
// registered on their own. Safe to call any number of times.
void InitUiResources();

// The program icon, a globe, at every size the desktop's icon theme has
// (drawn by scripts/draw_icon.py), so that it is sharp at any scale.
QIcon ProgramIcon();
