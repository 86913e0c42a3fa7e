/*
 * Loads menu resource 137, enables one item by its text and checks that the QMenu built from it
 * keeps the titles, command ids and greying.
 */
#include "operand_views/context_menus.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include <memory>

#include "operands/context_menu.h"
#include "tests/platform/qt_application.h"

namespace {

TEST(ContextMenusTest, BuiltQMenuCarriesTextsIdsAndGreying) {
    TestApplication();
    MenuNode popup = LoadMenuResource(137).items[0];
    // Changed before building, so both states show up: the first I/O entry is enabled, the second
    // stays greyed.
    EnableMenuItemByText(popup, "Replace", MENU_ENABLED);
    std::unique_ptr<QMenu> menu(BuildQMenu(popup, nullptr));
    EXPECT_EQ(menu->title(), "Operations on 8-bit images");
    const QList<QAction*> top = menu->actions();
    ASSERT_EQ(top.size(), 7);
    EXPECT_EQ(top[0]->text(), "I/O");
    QMenu* io = top[0]->menu();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->actions()[0]->data().toInt(), 32775);
    EXPECT_TRUE(io->actions()[0]->isEnabled());
    EXPECT_FALSE(io->actions()[1]->isEnabled());
    EXPECT_EQ(top[6]->text(), "Comment");
    EXPECT_EQ(top[6]->data().toInt(), 32873);
}

}  // namespace
