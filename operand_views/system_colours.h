#pragma once
#include <QColor>
#include <QPalette>

// The platform's system colours the operands draw with, each taken from one role of the
// application palette.
enum SystemColour {
    COLOR_BTNFACE,
    COLOR_BTNSHADOW,
    COLOR_3DLIGHT,
    COLOR_INFOTEXT,
    COLOR_ACTIVECAPTION,
    COLOR_INACTIVECAPTION,
    COLOR_INFOBK,
};

struct SystemColourRole {
    SystemColour colour;
    QPalette::ColorRole role;
};

inline constexpr SystemColourRole kSystemColourRoles[] = {
    {COLOR_BTNFACE, QPalette::Button},
    {COLOR_BTNSHADOW, QPalette::Dark},
    {COLOR_3DLIGHT, QPalette::Midlight},
    {COLOR_INFOTEXT, QPalette::ToolTipText},
    {COLOR_ACTIVECAPTION, QPalette::Highlight},
    {COLOR_INACTIVECAPTION, QPalette::Mid},
    {COLOR_INFOBK, QPalette::ToolTipBase},
};

// The colour of the application palette's role for it (active group).
QColor SystemColourOf(SystemColour colour);
