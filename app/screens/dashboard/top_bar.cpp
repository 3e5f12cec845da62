/*
 * Puts a search field and two round buttons in one row and passes what the user does there on
 * through the bar's own signals. The constructor does all the wiring, and the handlers shown here
 * only emit, so acting on a search or a click is left to whoever connects. The search field has
 * the only stretch factor in the row, so it takes the spare width.
 */
#include "app/screens/dashboard/top_bar.h"

#include "app/widgets/coachmark_overlay.h"
#include "app/widgets/icons.h"
#include "app/widgets/search_bar.h"
#include "app/widgets/theme.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace vantrel::dashboard {

TopBar::TopBar(const QString& searchText, const QColor& accent, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("topBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    _search = new SearchBar(
        QStringLiteral("Rechercher une application..."), [this](const QString& t) { emit searchChanged(t); },
        [this] { emit searchCleared(); }, this);
    theme::applyAccent(_search, accent);
    _search->setText(searchText);
    row->addWidget(_search, 1);

    // Adds each button to the row as it is made, so the order of calls is the order on screen:
    // help, then settings.
    auto makeRound = [&](const QString& name, Glyph glyph, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setIcon(glyphIcon(glyph, Qt::white, 22));
        b->setIconSize(QSize(22, 22));
        b->setFixedSize(50, 50);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(theme::raisedToolButtonStyle(12));
        row->addWidget(b);
        return b;
    };
    QToolButton* help =
        makeRound(QStringLiteral("helpButton"), Glyph::Help, QStringLiteral("Aide et feedback"));
    connect(help, &QToolButton::clicked, this, &TopBar::helpRequested);
    // The tutorial's last step sends the user here to replay it.
    keepClearOfCoachmarkSkip(help);
    _settings = makeRound(QStringLiteral("settingsButton"), Glyph::Settings, QStringLiteral("Paramètres"));
    connect(_settings, &QToolButton::clicked, this, &TopBar::settingsRequested);
}

}  // namespace vantrel::dashboard
