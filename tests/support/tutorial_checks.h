#pragma once

#include "app/widgets/coachmark_overlay.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::testing {

// Walks a shown tutorial from its first step to its last with the keyboard, checking each step as a
// user sees it: a step that names a target highlights it, the target is shown inside the window, the
// whole ring around it lies inside the window, and the skip button covers neither the ring, nor the
// bubble, nor the button named `replayButton` that replays the tutorial. `seen` runs on each step (a render
// for review, say).
inline void expectEveryTutorialStepClear(CoachmarkOverlay* overlay, const QString& replayButton,
                                         const std::function<void(int step)>& seen = {}) {
    ASSERT_NE(overlay, nullptr);
    QWidget* window = overlay->window();
    QWidget* replay = window->findChild<QWidget*>(replayButton);
    ASSERT_NE(replay, nullptr) << replayButton.toStdString();
    auto* skip = overlay->findChild<QPushButton*>(QStringLiteral("coachmarkSkip"));
    ASSERT_NE(skip, nullptr);
    const auto inWindow = [window](QWidget* w, const QRect& r) {
        return QRect(w->mapTo(window, r.topLeft()), r.size());
    };
    for (int i = 0; i < overlay->stepCount(); ++i) {
        ASSERT_EQ(overlay->index(), i);
        const CoachmarkStep& step = overlay->steps().at(i);
        SCOPED_TRACE(QStringLiteral("step %1 « %2 »").arg(i + 1).arg(step.title).toStdString());
        const QRect skipRect = inWindow(overlay, skip->geometry());
        const QRect bubble = inWindow(overlay, overlay->bubbleGeometry());
        EXPECT_TRUE(skip->isVisible());
        EXPECT_TRUE(window->rect().contains(skipRect));
        EXPECT_TRUE(window->rect().contains(bubble)) << "the bubble leaves the window";
        EXPECT_FALSE(skipRect.intersects(bubble)) << "the skip button covers the bubble";
        // The button that replays the tutorial, which the steps name, is never under the skip button.
        if (replay) {
            EXPECT_TRUE(replay->isVisible());
            EXPECT_FALSE(skipRect.intersects(inWindow(replay, replay->rect())))
                << "the skip button covers " << replayButton.toStdString();
        }
        if (!step.centered) {
            QWidget* target = step.targetKey.data();
            ASSERT_NE(target, nullptr) << "a step that points at nothing";
            EXPECT_TRUE(target->isVisible()) << "its target is hidden";
            const QRect targetRect = inWindow(target, target->rect());
            EXPECT_TRUE(window->rect().contains(targetRect.center())) << "its target lies outside the window";
            ASSERT_TRUE(overlay->ringRect().has_value()) << "nothing is highlighted";
            // The ring's pen straddles the hole's edge by half its width.
            const QRect ring = inWindow(overlay, overlay->ringRect()->toAlignedRect()).adjusted(-2, -2, 2, 2);
            EXPECT_TRUE(window->rect().contains(ring)) << "the ring is cut at the window's edge";
            EXPECT_FALSE(skipRect.intersects(ring)) << "the skip button covers the highlighted target";
            EXPECT_TRUE(ring.intersects(targetRect));
        }
        if (seen) seen(i);
        if (i + 1 < overlay->stepCount()) {
            QTest::keyClick(overlay, Qt::Key_Right);
            QCoreApplication::processEvents();
        }
    }
}

}  // namespace vantrel::testing
