/*
 * Exercises the notification widgets: the body view with its link rows, the function that opens a
 * link, and the pop-up. Tests that need a host view build one through Window and read its snack
 * bar to see what the user was told, while the others construct a widget alone. Actions are
 * simulated by clicks or direct calls, and the outcome is read back from widget properties, the
 * clipboard, a caught URL or a callback counter.
 */
#include "app/widgets/notification_views.h"
#include "app/shell/vantrel_app.h"
#include "app/widgets/snack_bar.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace vantrel {
namespace {

// QDesktopServices calls its handler by method name through the meta-object system, so this class
// needs Q_OBJECT, and open must stay a slot taking one QUrl. Because the class is defined in a
// .cpp, the .moc include at the end has to stay too.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

struct Window {
    Window() {
        root.resize(1100, 720);
        root.show();
    }
    // Without a snack bar this gives an empty string, so a missing message shows up as a failed
    // comparison and not as a null dereference.
    QString snack() const {
        auto* bar = root.findChild<SnackBar*>();
        return bar ? bar->text() : QString();
    }
    VantrelApp root{RecoveryNotice{}};
};

TEST(NotificationBodyView, OneRowPerDistinctLinkInOrder) {
    VantrelNotificationBodyView view(
        QStringLiteral(
            "Nouveautés : https://vantrel.fr/v2. Détails sur https://vantrel.fr/v2 et www.vantrel.fr/faq"),
        QColor(0xFF3B82F6), false);
    const auto rows = view.linkRows();
    // Three links stand in the text, but the full stop after the first is not part of it, which
    // makes the first two equal and leaves two rows. This is an ASSERT because the indexing below
    // needs both rows.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->link(), QStringLiteral("https://vantrel.fr/v2"));
    EXPECT_EQ(rows[1]->link(), QStringLiteral("www.vantrel.fr/faq"));
    EXPECT_EQ(rows[0]->copyButton()->toolTip(), QStringLiteral("Copier le lien"));
    EXPECT_EQ(rows[0]->copyButton()->size(), QSize(34, 34));
}

TEST(NotificationBodyView, BodyTextIsSelectableAndNotInterpreted) {
    VantrelNotificationBodyView view(QStringLiteral("<b>pas gras</b>"), QColor(Qt::blue), true);
    EXPECT_TRUE(view.textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The label holds the escaped form, so the tags appear as characters instead of turning the
    // text bold.
    EXPECT_TRUE(view.textLabel()->text().contains(QStringLiteral("&lt;b&gt;pas gras&lt;/b&gt;")));
    EXPECT_TRUE(view.linkRows().isEmpty());
}

TEST(NotificationLinkRow, CompactRowKeepsToTwoLines) {
    // 19 characters plus 400 make a link of 419, far too long for four lines at a width of 200, so
    // both rows reach their limit.
    const QString longLink = QStringLiteral("https://vantrel.fr/") + QString(400, QLatin1Char('a'));
    NotificationLinkRow compact(longLink, QColor(Qt::blue), true);
    NotificationLinkRow full(longLink, QColor(Qt::blue), false);
    const QStringList two = compact.linkLabel()->visibleLines(200);
    EXPECT_EQ(two.size(), 2);
    EXPECT_TRUE(two.last().endsWith(QChar(0x2026)));
    EXPECT_EQ(full.linkLabel()->visibleLines(200).size(), 4);
}

TEST(NotificationLinks, OpenBareWwwLinkWithHttpsAndReportInvalidOnes) {
    Window w;
    UrlCatcher catcher;
    // The handler is global to the process and points at a local object, so it is removed straight
    // after the call, before catcher is destroyed.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    _openNotificationLink(&w.root, QStringLiteral("www.vantrel.fr/news"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("https://www.vantrel.fr/news")));

    _openNotificationLink(&w.root, QStringLiteral("https://"));
    EXPECT_EQ(w.snack(), QStringLiteral("Lien invalide."));
}

TEST(NotificationLinks, CopyPutsTheLinkUnchangedOnTheClipboard) {
    Window w;
    auto* body = new VantrelNotificationBodyView(QStringLiteral("voir www.vantrel.fr/a."), QColor(Qt::blue),
                                                 false, &w.root);
    body->linkRows()[0]->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("www.vantrel.fr/a"));
    EXPECT_EQ(w.snack(), QStringLiteral("Lien copié."));
}

VantrelNotification announcement(const char* severity) {
    VantrelNotification n;
    n.id = 12;
    n.title = QStringLiteral("Mise à jour");
    n.body = QStringLiteral("Voir https://vantrel.fr/notes");
    n.severity = QString::fromUtf8(severity);
    return n;
}

TEST(NotificationPopup, OkClosesThenRunsTheCallback) {
    Window w;
    // Starts as true so that the last check passes only if the callback ran and found the pop-up
    // closed.
    bool stillOpenAtCallback = true;
    int calls = 0;
    // Declared before the assignment because the callback captures it by reference. QPointer turns
    // null if the pop-up is deleted.
    QPointer<NotificationPopup> popup;
    popup = showNotificationPopup(&w.root, announcement("danger"), [&] {
        ++calls;
        stillOpenAtCallback = popup && popup->isVisible();
    });
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("notificationTitle"))->text(),
              QStringLiteral("Mise à jour"));
    EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("severityIcon"))
                  ->property("severityColor")
                  .value<QColor>()
                  .rgba(),
              0xFFE53935u);
    EXPECT_EQ(popup->bodyView()->width(), 420);
    EXPECT_EQ(popup->okButton()->text(), QStringLiteral("OK"));
    popup->okButton()->click();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(stillOpenAtCallback);
}

TEST(NotificationPopup, TitleFromTheServiceIsShownAsTextNotMarkup) {
    Window w;
    VantrelNotification n = announcement("info");
    n.title = QStringLiteral("<img src=\"file:///etc/passwd\"><b>Promo</b>");
    QPointer<NotificationPopup> popup = showNotificationPopup(&w.root, n, [] {});
    ASSERT_TRUE(popup);
    auto* title = popup->findChild<QLabel*>(QStringLiteral("notificationTitle"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), n.title);
}

TEST(NotificationPopup, ClickBesideTheCardClosesWithoutTheCallback) {
    Window w;
    int calls = 0;
    QPointer<NotificationPopup> popup =
        showNotificationPopup(&w.root, announcement("info"), [&] { ++calls; });
    ASSERT_TRUE(popup);
    // The point lies in the pop-up's own coordinates, near its top left corner and away from the
    // card.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(5, 5));
    // Closing may either hide the pop-up or delete it, and both count.
    EXPECT_TRUE(!popup || !popup->isVisible());
    EXPECT_EQ(calls, 0);
}

TEST(NotificationPopup, UnknownSeverityLooksLikeInformation) {
    Window w;
    auto* popup = showNotificationPopup(&w.root, announcement("urgent"), {});
    EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("severityIcon"))
                  ->property("severityColor")
                  .value<QColor>()
                  .rgba(),
              0xFF3B82F6u);
}

}  // namespace
}  // namespace vantrel

#include "notification_views_test.moc"
