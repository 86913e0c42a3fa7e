/*
 * Looks a system colour up in the role table and the current application palette; one without a
 * row gives black.
 */
#include "operand_views/system_colours.h"

#include <QGuiApplication>

QColor SystemColourOf(SystemColour colour) {
    const QPalette palette = QGuiApplication::palette();
    for (const SystemColourRole& row : kSystemColourRoles) {
        if (row.colour == colour) return palette.color(QPalette::Active, row.role);
    }
    return QColor(Qt::black);
}
