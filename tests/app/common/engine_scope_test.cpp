/*
 * Checks when state tied to an engine is cleared. Resets registered with EngineScope::atEnd run
 * when the last living EngineScope is destroyed, newest first, and the list is then empty.
 * EngineScoped follows the same rule for a value it holds.
 */
#include "app/common/engine_scope.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace vantrel {
namespace engine_scope_test {

TEST(EngineScope, ResetsRunAtTheEngineEndNewestFirstAndOncePerOwner) {
    QStringList order;
    int first = 0, second = 0;
    {
        EngineScope engine;
        EngineScope::atEnd(&first, [&] { order << QStringLiteral("first"); });
        EngineScope::atEnd(&second, [&] { order << QStringLiteral("second"); });
        // This owner is already registered, so its first reset and place are kept: the order is
        // second, then first.
        EngineScope::atEnd(&first, [&] { order << QStringLiteral("first again"); });
        EXPECT_TRUE(order.isEmpty());
    }
    EXPECT_EQ(order, QStringList({QStringLiteral("second"), QStringLiteral("first")}));

    // The next engine starts with an empty list: nothing runs twice.
    order.clear();
    { EngineScope engine; }
    EXPECT_TRUE(order.isEmpty());
}

TEST(EngineScope, OverlappingEnginesResetWhenTheLastEnds) {
    int owner = 0;
    bool reset = false;
    auto outer = std::make_unique<EngineScope>();
    {
        EngineScope inner;
        // Registered while both scopes live, so the end of the inner one must not run it.
        EngineScope::atEnd(&owner, [&] { reset = true; });
    }
    EXPECT_FALSE(reset);
    outer.reset();
    EXPECT_TRUE(reset);
}

TEST(EngineScope, StateSetWithoutAnEngineGoesAtTheNextEnginesEnd) {
    EngineScoped<QStringList> recent;
    recent.get() << QStringLiteral("before any engine");
    {
        EngineScope engine;
        EXPECT_EQ(recent.get().size(), 1);
    }
    // Checked with has(), because get() creates the value when there is none.
    EXPECT_FALSE(recent.has());
    {
        EngineScope engine;
        recent.get() << QStringLiteral("second engine");
        EXPECT_EQ(recent.get(), QStringList(QStringLiteral("second engine")));
    }
    EXPECT_FALSE(recent.has());
}

}  // namespace engine_scope_test
}  // namespace vantrel
