// The review renders' layout check finds what a reader would see wrong, and nothing else.
#include "tests/support/layout_checks.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::testing {
namespace {

// Each test builds its widgets under a fresh 400 by 300 window, then calls faults() and compares
// the list it gives. A widget put in no layout keeps the geometry the test sets, which is how the
// tests bring a fault about on purpose.
class LayoutChecks : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("window"));
        window->resize(400, 300);
    }
    // The window is shown and its posted events are run before measuring, because layouts only
    // settle the children's sizes then. Measuring earlier would read geometries that no reader
    // ever sees.
    QStringList faults() {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        return layoutFaults(window.get());
    }
    // The label is a child of the window, which deletes it. It starts in no layout: the caller
    // either adds it to one or sets its geometry. The name matters, as the faults identify a part
    // by its object name.
    QLabel* label(const QString& text, const char* name) {
        auto* l = new QLabel(text, window.get());
        l->setObjectName(QLatin1String(name));
        return l;
    }
    // Owns the widgets of a test through Qt's parent links, so the raw pointers in the tests stay
    // valid until the fixture goes.
    std::unique_ptr<QWidget> window;
};

TEST_F(LayoutChecks, AWindowLaidOutByItsLayoutsHasNoFault) {
    auto* column = new QVBoxLayout(window.get());
    column->addWidget(label(QStringLiteral("Un titre"), "title"));
    auto* wrapped =
        label(QStringLiteral("Un texte assez long pour passer sur plusieurs lignes dans la fenêtre, "
                             "comme un paragraphe d'explication."),
              "body");
    wrapped->setWordWrap(true);
    column->addWidget(wrapped);
    auto* row = new QHBoxLayout;
    row->addWidget(new QPushButton(QStringLiteral("Annuler"), window.get()));
    row->addWidget(new QPushButton(QStringLiteral("Continuer"), window.get()));
    column->addLayout(row);
    // A scroll area's content is larger than its viewport: it scrolls, nothing is cut.
    auto* scroll = new QScrollArea(window.get());
    // Created without a parent because setWidget() hands it to the scroll area, which then owns
    // it.
    auto* content = new QWidget;
    content->setMinimumSize(800, 600);
    scroll->setWidget(content);
    column->addWidget(scroll);
    EXPECT_EQ(faults(), QStringList());
}

TEST_F(LayoutChecks, ATextWiderThanItsLabelIsCut) {
    label(QStringLiteral("Un libellé bien trop long pour sa place"), "narrow")->setGeometry(10, 10, 60, 20);
    const QStringList found = faults();
    // An assertion rather than an expectation: reading found[0] from an empty list would abort the
    // run instead of failing this test.
    ASSERT_EQ(found.size(), 1);
    // The fault opens with the object names from the window down, then quotes the text. Only the
    // start is compared, so the end of the message is free to change.
    EXPECT_TRUE(found[0].startsWith(QStringLiteral("window/narrow « Un libellé bien trop long")))
        << found[0].toStdString();
}

TEST_F(LayoutChecks, WrappedLinesTallerThanTheirLabelAreCut) {
    auto* wrapped =
        label(QStringLiteral("Un texte assez long pour passer sur plusieurs lignes dans une étiquette "
                             "étroite et basse."),
              "short");
    wrapped->setWordWrap(true);
    // Here the width is no fault, as the text may wrap; at 120 pixels wide it needs more lines
    // than 20 pixels of height can show.
    wrapped->setGeometry(10, 10, 120, 20);
    EXPECT_EQ(faults().size(), 1);
}

TEST_F(LayoutChecks, AButtonTextWiderThanTheButtonIsCut) {
    auto* button = new QPushButton(QStringLiteral("Télécharger et installer"), window.get());
    button->setObjectName(QStringLiteral("install"));
    button->setGeometry(10, 10, 70, 30);
    const QStringList found = faults();
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].contains(QStringLiteral("install"))) << found[0].toStdString();
}

TEST_F(LayoutChecks, APartOutsideItsParentIsCut) {
    auto* panel = new QWidget(window.get());
    panel->setObjectName(QStringLiteral("panel"));
    panel->setGeometry(0, 0, 200, 100);
    auto* badge = new QWidget(panel);
    badge->setObjectName(QStringLiteral("badge"));
    // The right edge falls at 180 + 40 = 220, 20 pixels past the panel's width of 200. The badge
    // fits in height and the panel fits in the window, so exactly one fault is due.
    badge->setGeometry(180, 10, 40, 20);
    const QStringList found = faults();
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].startsWith(QStringLiteral("window/panel/badge leaves its parent")))
        << found[0].toStdString();
}

TEST_F(LayoutChecks, PartsOfOneLayoutThatOverlapAreFound) {
    auto* row = new QHBoxLayout(window.get());
    auto* a = new QWidget(window.get());
    a->setObjectName(QStringLiteral("a"));
    auto* b = new QWidget(window.get());
    b->setObjectName(QStringLiteral("b"));
    row->addWidget(a);
    row->addWidget(b);
    // Called for its effect, not its result: the layout must have placed both parts before b's
    // geometry is read below.
    faults();
    // A part moved by hand over its neighbour after the layout placed them.
    a->setGeometry(b->geometry().translated(-10, 0));
    // The check is called directly, since faults() would run the event loop again and a layout
    // pass there could put the moved part back. With b's size and 10 pixels to its left, a now
    // covers all of b but a strip 10 pixels wide.
    const QStringList found = layoutFaults(window.get());
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].contains(QStringLiteral("overlap"))) << found[0].toStdString();
}

TEST_F(LayoutChecks, PartsAGridStacksInOneCellAreNotOverlaps) {
    auto* grid = new QGridLayout(window.get());
    auto* cards = new QWidget(window.get());
    auto* notice = new QWidget(window.get());
    // Smaller than the window and centred in the same cell as the cards, so the two rectangles do
    // intersect; sharing the cell is what makes that acceptable.
    notice->setFixedSize(200, 80);
    grid->addWidget(cards, 0, 0);
    grid->addWidget(notice, 0, 0, Qt::AlignCenter);
    EXPECT_EQ(faults(), QStringList());
}

TEST_F(LayoutChecks, HiddenPartsAreNotLookedAt) {
    label(QStringLiteral("Un libellé bien trop long pour sa place"), "hidden")->setGeometry(10, 10, 60, 20);
    // An explicit hide() on a child outlasts the later show() of its window, so the label is still
    // hidden when the check runs. Its geometry is the one that counts as a fault when visible.
    window->findChild<QLabel*>(QStringLiteral("hidden"))->hide();
    EXPECT_EQ(faults(), QStringList());
}

}  // namespace
}  // namespace vantrel::testing
