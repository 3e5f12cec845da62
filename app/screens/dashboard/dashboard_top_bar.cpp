/*
 * Builds the row at the top of the dashboard and wires its controls to the provider and the
 * screen. Typed text goes to the provider's search, and clearing the field drops it. The help
 * button starts a coroutine, while the settings button changes screen state and asks for a
 * rebuild. Each build creates new widgets and points the screen's members at them.
 */
#include "app/common/async.h"
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/services/vantrel_provider.h"
#include "app/shell/theme.h"
#include "app/widgets/glyphs.h"
#include "app/widgets/search_bar.h"

#include <QHBoxLayout>
#include <QToolButton>

// The home screen's top bar: the search field, help and settings.
namespace vantrel {

QWidget* DashboardScreen::_buildTopBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("topBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The callbacks reach the provider through this, so the field holds no search state that a
    // rebuild would lose.
    _searchBar = new SearchBar(
        QStringLiteral("Rechercher une application..."),
        [this](const QString& t) { _provider.searchApps(t); }, [this] { _provider.clearSearch(); }, bar);
    theme::applyAccent(_searchBar, _provider.accentColor());
    // A rebuilt field shows the text that still filters the grid.
    _searchBar->setText(_provider.searchQuery());
    _tutSearchKey = _searchBar;
    row->addWidget(_searchBar, 1);

    // Captures bar and row by reference, which holds because it is called only while this function
    // runs.
    auto makeRound = [&](const QString& name, Glyph glyph, const QString& tip) {
        auto* b = new QToolButton(bar);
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
    connect(help, &QToolButton::clicked, this, [this] { fireAndForget(_showHelpMenu(), "[Dashboard]"); });
    QToolButton* settings =
        makeRound(QStringLiteral("settingsButton"), Glyph::Settings, QStringLiteral("Paramètres"));
    connect(settings, &QToolButton::clicked, this, [this] {
        // Set before _rebuild(), so that the rebuild already sees the new value.
        _showSettings = true;
        _rebuild();
    });
    _tutSettingsKey = settings;
    return bar;
}

}  // namespace vantrel
