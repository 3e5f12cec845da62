// Renders the announcement pop-up over the root view into the build folder for a visual review.
#include "app/shell/vantrel_app.h"
#include "app/widgets/notification_views.h"
#include "tests/support/layout_checks.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>

namespace vantrel {
namespace {

TEST(RenderForReview, NotificationPopupOverTheRootView) {
    // The pop-up is rendered over a root that was started with a recovery notice, so the picture
    // covers that state as well.
    VantrelApp root{RecoveryNotice{
        RestartCause::GraphicsReset, QStringLiteral("Interface restaurée après un reset du GPU."), {}}};
    root.resize(1100, 720);
    root.show();
    VantrelNotification n;
    n.id = 3;
    n.title = QStringLiteral("Nouvelle version disponible");
    n.body = QStringLiteral(
        "La version 1.2 apporte le mode Game Boost permanent et corrige plusieurs soucis.\n"
        "Notes complètes : https://vantrel.fr/notes/1.2 — FAQ : www.vantrel.fr/faq.");
    n.severity = QStringLiteral("success");
    auto* popup = showNotificationPopup(&root, n, {});
    ASSERT_NE(popup, nullptr);
    // Lets pending layout and show events run first; otherwise the geometry checked and grabbed
    // below could be stale.
    QCoreApplication::processEvents();
    testing::expectLaidOut(&root);
    // The pop-up may be a child of the root or a window of its own, and a separate window gets its
    // own layout check.
    if (popup->isWindow()) testing::expectLaidOut(popup);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    // Creates missing parent folders and also succeeds when the folder exists, so repeated runs
    // overwrite the same picture.
    QDir().mkpath(folder);
    const QImage image = root.grab().toImage();
    EXPECT_TRUE(image.save(folder + QStringLiteral("/notification_popup.png")));
    // The image is measured in device pixels, so this equality holds at a pixel ratio of 1.
    EXPECT_EQ(image.size(), QSize(1100, 720));
}

}  // namespace
}  // namespace vantrel
