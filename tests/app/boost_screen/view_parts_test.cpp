/*
 * Builds the boost view's helpers as real widgets and checks what they show: date and byte texts,
 * banner, header, card, hover parts, loader, snack and the network warning. Inner labels and
 * buttons are reached by object name, so renaming one in a helper breaks its test here. Helpers
 * that return a widget without a parent are held in a unique_ptr. The dialog tests queue their
 * answer on a timer first, then wait for the result.
 */
#include "app/widgets/view_parts.h"
#include "app/screens/boost/boost_dialogs.h"
#include "app/widgets/icons.h"
#include "tests/support/async.h"
#include "tests/support/unit_text.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <memory>

namespace vantrel::boostview {
namespace {

// One row of the date table: the input and the exact text expected, written as UTF-8.
struct DateCase {
    QDateTime date;
    const char* text;
};
class FmtDate : public ::testing::TestWithParam<DateCase> {};
TEST_P(FmtDate, WritesDayMonthYearHourMinute) {
    EXPECT_EQ(_fmtDate(GetParam().date), QString::fromUtf8(GetParam().text));
}
// Seconds are cut, not rounded: 09:07:59 gives 09:07. Day and month are padded to two digits,
// while the year 987 stays at three.
INSTANTIATE_TEST_SUITE_P(
    Dates, FmtDate,
    ::testing::Values(DateCase{QDateTime(QDate(2026, 3, 5), QTime(9, 7, 59)), "05/03/2026 09:07"},
                      DateCase{QDateTime(QDate(2025, 12, 31), QTime(23, 59)), "31/12/2025 23:59"},
                      // Its own fields, no zone conversion.
                      DateCase{QDateTime(QDate(2026, 7, 1), QTime(0, 5), Qt::UTC), "01/07/2026 00:05"},
                      DateCase{QDateTime(QDate(987, 1, 2), QTime(3, 4)), "02/01/987 03:04"}));

TEST(FormatBytesLocal, SharesTheByteText) {
    EXPECT_EQ(_formatBytesLocal(0), testing::nb("0_o"));
    // 1536 / 1024 is 1.5, written with a decimal comma.
    EXPECT_EQ(_formatBytesLocal(1536), testing::nb("1,5_Ko"));
    // The LL suffix keeps the product in 64 bits: 5 * 1073741824 is 5368709120, beyond a 32-bit
    // int.
    EXPECT_EQ(_formatBytesLocal(5LL * 1073741824), testing::nb("5,00_Go"));
}

// The lines a word-wrapped label breaks its text into, as it lays them out (QLabel's plain text goes
// through QTextLayout with word wrapping at its contents' width).
QStringList wrappedLines(const QLabel& label) {
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // createLine returns an invalid line once the text is used up, which ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before textStart and textLength are read, since setting it is what
        // decides where the line breaks.
        line.setLineWidth(label.contentsRect().width());
        // A line keeps the space it broke on, so it is trimmed before comparison.
        lines << label.text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// A label just too narrow for its last word used to end a line on the figure and start the next one
// with the unit alone ("… 12,3" / "Mo"); the break now falls before the figure.
TEST(FormatBytesLocal, ANarrowLabelNeverSeparatesTheFigureFromItsUnit) {
    // 12897484 / 1048576 is just under 12.3, which gives one decimal here.
    const QString size = _formatBytesLocal(12897484);  // 12,3 Mo
    QLabel label(QStringLiteral("Mémoire libérée : ") + size);
    label.setWordWrap(true);
    // Without margins the contents are as wide as the label, so the width computed below is
    // exactly what the text gets.
    label.setContentsMargins(0, 0, 0, 0);
    // Room for everything but the unit: a plain space would break right before "Mo".
    const int width = label.fontMetrics().horizontalAdvance(QStringLiteral("Mémoire libérée : 12,3")) + 2;
    label.setFixedWidth(width);
    label.adjustSize();
    // The bar marks the line break, so a failure prints both lines and shows where the text was
    // cut.
    EXPECT_EQ(wrappedLines(label).join(QLatin1Char('|')).toStdString(),
              QString(QStringLiteral("Mémoire libérée :|") + size).toStdString());
    // Asks the label itself, as the lines above come from a separate layout that only imitates it.
    EXPECT_GT(label.heightForWidth(width), label.fontMetrics().height()) << "the text takes two lines";
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    label.grab().save(folder + QStringLiteral("/narrow_byte_label.png"));
}

TEST(InfoBanner, TextFormUsesTheInformationIcon) {
    std::unique_ptr<QWidget> plain(_infoBanner(QStringLiteral("Analyse terminée"), Qt::cyan));
    std::unique_ptr<QWidget> withIcon(_infoBanner(namedIcon(QStringLiteral("warning"), Qt::yellow),
                                                  QStringLiteral("Attention"), Qt::yellow));
    EXPECT_TRUE(plain->property("defaultIcon").toBool());
    // A property that was never set also reads as false, so the form with its own icon need not
    // set it.
    EXPECT_FALSE(withIcon->property("defaultIcon").toBool());
    EXPECT_EQ(plain->findChild<QLabel*>(QStringLiteral("infoBannerText"))->text(),
              QStringLiteral("Analyse terminée"));
    EXPECT_EQ(plain->layout()->contentsMargins().bottom(), 12);
}

TEST(TabHeaderAndCard, ShowTheirTexts) {
    std::unique_ptr<QWidget> header(
        _tabHeader(QStringLiteral("Nettoyage"), QStringLiteral("Fichiers temporaires"), QIcon(), Qt::green));
    EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("tabHeaderTitle"))->text(),
              QStringLiteral("Nettoyage"));
    EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("tabHeaderSubtitle"))->text(),
              QStringLiteral("Fichiers temporaires"));
    // Made with new and never deleted here: the card becomes its parent, as checked below, and
    // deletes it. A child on the stack would be deleted twice.
    auto* child = new QLabel(QStringLiteral("contenu"));
    std::unique_ptr<QWidget> card(
        _card({child, Qt::red, QIcon(), QStringLiteral("Sous-titre"), QStringLiteral("Titre")}));
    EXPECT_EQ(child->parentWidget(), card.get());
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("cardTitle"))->text(), QStringLiteral("Titre"));
}

TEST(HoverBtn, TapsOnlyWithACallback) {
    int taps = 0;
    std::unique_ptr<QWidget> active(
        _hoverBtn({Qt::black, Qt::white, Qt::gray, QIcon(), QStringLiteral("Lancer"), [&] { ++taps; },
                   QStringLiteral("Lance l'analyse")}));
    // Neither text nor callback: the empty text leaves out the second label, and the click below
    // must do nothing.
    std::unique_ptr<QWidget> inert(
        _hoverBtn({Qt::black, Qt::white, Qt::gray, QIcon(), QString(), nullptr, QStringLiteral("Occupé")}));
    // The sizes are set by hand because the buttons are never shown; the click at (10, 10) then
    // falls inside both.
    active->resize(120, 32);
    inert->resize(32, 32);
    QTest::mouseClick(active.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(inert.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(active->findChildren<QLabel*>().size(), 2);  // icon and label
    EXPECT_EQ(inert->findChildren<QLabel*>().size(), 1);   // icon only
}

TEST(HoverBuilder, RebuildsOnEnterAndLeave) {
    // Declared before the builder because its lambda writes here by reference.
    QList<bool> builds;
    HoverBuilder builder([&](bool hovered) {
        builds << hovered;
        return new QLabel(hovered ? QStringLiteral("on") : QStringLiteral("off"));
    });
    QEvent enter(QEvent::Enter);
    QEnterEvent enterEvent(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // sendEvent delivers at once, so the hovered state can be read on the next line without an
    // event loop.
    QCoreApplication::sendEvent(&builder, &enterEvent);
    EXPECT_TRUE(builder.hovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&builder, &leave);
    EXPECT_FALSE(builder.hovered());
    // One build at rest, then one for each event: enter gives true, leave gives false.
    EXPECT_EQ(builds, (QList<bool>{false, true, false}));
}

TEST(Loader, ShowsItsMessage) {
    Loader loader(QStringLiteral("Lecture du registre..."));
    EXPECT_EQ(loader.findChild<QLabel*>(QStringLiteral("loaderMessage"))->text(),
              QStringLiteral("Lecture du registre..."));
}

// The second waits for the first (their turns: snack_queue_test.cpp).
TEST(Snack, ShowsOneMessageAtATimeAtTheBottom) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    showSnack(&window, QStringLiteral("Premier"));
    showSnack(&window, QStringLiteral("Second"));
    // Carries out pending deleteLater calls now, so that a label already discarded is not counted
    // below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto snacks = window.findChildren<QLabel*>(QStringLiteral("boostSnack"));
    // Stops the test on a wrong count, since the next lines index the first element.
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0]->text(), QStringLiteral("Premier"));
    // The window is 600 high, so a top edge below 500 puts the message in the last sixth.
    EXPECT_GT(snacks[0]->y(), 500);
}

// The network warning: only "Je comprends" gives true.
struct WarningCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* button;  // nullptr: Escape
    bool result;
};
class NetworkWarning : public ::testing::TestWithParam<WarningCase> {};
TEST_P(NetworkWarning, AnswersByButton) {
    QWidget window;
    window.show();
    // Queued before the dialog opens, because the wait at the end holds this function until an
    // answer comes; the timer fires during that wait.
    QTimer::singleShot(50, [&] {
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("networkWarningDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), kNetworkWarningTitle);
        if (GetParam().button) {
            dialog->findChild<QPushButton*>(QString::fromLatin1(GetParam().button))->click();
        } else {
            // Sent to the dialog itself; Escape rejects a QDialog, which must count as a refusal.
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    EXPECT_EQ(vantrel::testing::await(showNetworkWarningDialog(&window)), GetParam().result);
}
// Deleting the asking view must settle the question as false, the same answer as cancelling,
// rather than leave the caller waiting.
TEST(BoostDialogs, AQuestionEndsWithTheViewThatAskedIt) {
    QWidget window;
    // On the heap so that the timer can delete it; a deleted child leaves its parent's list, so
    // the window does not delete it again.
    auto* view = new QWidget(&window);
    window.show();
    QTimer::singleShot(50, [&] {
        ASSERT_NE(window.findChild<QDialog*>(QStringLiteral("networkWarningDialog")), nullptr);
        delete view;  // the window stays, as it does when an engine is rebuilt in place
    });
    // The view is gone once this returns, so it must not be used afterwards.
    EXPECT_FALSE(vantrel::testing::await(showNetworkWarningDialog(view)));
}

INSTANTIATE_TEST_SUITE_P(Answers, NetworkWarning,
                         ::testing::Values(WarningCase{"Accept", "networkWarningAccept", true},
                                           WarningCase{"Cancel", "networkWarningCancel", false},
                                           WarningCase{"Escape", nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::boostview
