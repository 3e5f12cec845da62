#include "app/screens/dashboard/dashboard_screen.h"

#include "app/common/async.h"
#include "app/common/file_presence.h"
#include "app/config/build_config.h"
#include "app/screens/dashboard/home_snackbar.h"
#include "app/screens/dashboard/library_grid.h"
#include "app/services/vantrel_provider.h"
#include "app/shell/app_icons.h"
#include "app/widgets/app_tile.h"
#include "app/widgets/dialog_barrier.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/glyphs.h"
#include "app/widgets/search_bar.h"
#include "app/widgets/shortcut_text.h"
#include "app/widgets/spinner.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace vantrel {

namespace {

using namespace std::chrono_literals;

const QColor kRed700(0xFFD32F2F);
const QColor kPanel(0xFF1A1B1F);
const QColor kPanelColour(0xFF17181C);  // the library panel
const QString kUncategorisedKey = QStringLiteral("__uncategorized__");
// A recovery with no known tab most often follows a graphics-driver installation: the drivers tab.
constexpr int kRecoveryDefaultTab = 12;
// Long enough to read two sentences and a folder path.
constexpr int kStorageNoticeMs = 12000;

// Kinds of files the library can start.
bool isSupportedImportPath(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return false;
    static const QStringList kinds{QStringLiteral(".exe"), QStringLiteral(".bat"), QStringLiteral(".cmd"),
                                   QStringLiteral(".com"), QStringLiteral(".lnk"), QStringLiteral(".url"),
                                   QStringLiteral(".msc")};
    return kinds.contains(name.mid(dot).toLower());
}

QString nameWithoutExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QCoro::Task<std::optional<QString>> defaultPickFile(QString title, QStringList extensions) {
    QFileDialog dialog(nullptr, title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& e : extensions) patterns << QStringLiteral("*.") + e;
        dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    dialog.open();
    const int result = co_await dialogResult(&dialog);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) co_return std::nullopt;
    co_return dialog.selectedFiles().first();
}

// A page standing in for a full screen built elsewhere, with its way back.
QWidget* placeholderPage(QWidget* parent, const QString& objectName, const QString& title,
                         const QString& message, std::function<void()> onBack) {
    auto* page = new QWidget(parent);
    page->setObjectName(objectName);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 20, 24, 20);
    auto* top = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("Retour"), page);
    back->setObjectName(objectName + QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: #2A2B30; border: none;"
                       " border-radius: 8px; padding: 8px 14px; }"));
    QObject::connect(back, &QPushButton::clicked, page, [onBack] {
        if (onBack) onBack();
    });
    auto* label = new QLabel(title, page);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 22px; font-weight: 700;"));
    top->addWidget(back);
    top->addSpacing(12);
    top->addWidget(label, 1);
    col->addLayout(top);
    if (!message.isEmpty()) {
        auto* m = new QLabel(message, page);
        m->setObjectName(objectName + QStringLiteral("Message"));
        m->setWordWrap(true);
        m->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200); font-size: 14px; padding-top: 12px;"));
        col->addWidget(m);
    }
    col->addStretch(1);
    return page;
}

// Chips that wrap onto as many rows as the width needs.
class ChipWrap : public QWidget {
public:
    explicit ChipWrap(QWidget* parent) : QWidget(parent) {}
    void addChip(QWidget* chip) {
        chip->setParent(this);
        chip->ensurePolished();  // the style sheet decides the size
        _chips << chip;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return _layout(w, false); }
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }

protected:
    void resizeEvent(QResizeEvent*) override { _layout(width(), true); }

private:
    int _layout(int w, bool apply) const {
        int x = 0, y = 0, rowH = 0;
        for (QWidget* c : _chips) {
            const QSize s = c->sizeHint();
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += rowH + 8;
                rowH = 0;
            }
            if (apply) c->setGeometry(x, y, std::min(s.width(), w), s.height());
            x += s.width() + 8;
            rowH = std::max(rowH, s.height());
        }
        return y + rowH;
    }
    QList<QWidget*> _chips;
};

// The logo: the application's own image when available, else a drawn rocket badge.
class LogoBadge : public QWidget {
public:
    LogoBadge(int size, QWidget* parent) : QWidget(parent) {
        setFixedSize(size, size);
        _pixmap = vantrelWindowIcon().pixmap(QSize(size, size), devicePixelRatioF());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        p.setClipPath(clip);
        if (!_pixmap.isNull()) {
            p.drawPixmap(rect(), _pixmap);
            return;
        }
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, palette().color(QPalette::Highlight));
        g.setColorAt(1, QColor(0xFF2196F3));
        p.fillRect(rect(), g);
        paintGlyph(p, Glyph::Rocket, QRectF(width() * 0.2, height() * 0.2, width() * 0.6, height() * 0.6),
                   Qt::white);
    }

private:
    QPixmap _pixmap;
};

// Style sheets cut the palette's inheritance, so the accent is set on the widgets that draw with it.
void applyAccent(QWidget* w, const QColor& accent) {
    QPalette p = w->palette();
    p.setColor(QPalette::Highlight, accent);
    w->setPalette(p);
}

QString buttonStyle(const QColor& bg, const QColor& fg = Qt::white) {
    return QStringLiteral(
               "QPushButton { color: %2; background: %1; border: none; border-radius: 10px;"
               " padding: 10px 10px; font-size: 13px; font-weight: 700; text-align: left; }"
               "QPushButton:hover { background: %3; }"
               "QPushButton:disabled { color: rgba(255,255,255,90); background: rgba(255,255,255,18); }")
        .arg(bg.name(QColor::HexArgb), fg.name(), bg.lighter(118).name(QColor::HexArgb));
}

}  // namespace

DashboardScreen::DashboardScreen(VantrelProvider& provider, QString pendingRecoveryMessage, QWidget* parent)
    : DashboardScreen(provider, Hooks{}, std::move(pendingRecoveryMessage), parent) {}

DashboardScreen::DashboardScreen(VantrelProvider& provider, Hooks hooks, QString pendingRecoveryMessage,
                                 QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _hooks(std::move(hooks)),
      _pendingRecoveryMessage(pendingRecoveryMessage) {
    setObjectName(QStringLiteral("dashboardScreen"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("QWidget#dashboardScreen { background: #121212; }"
                       "QToolTip { color: white; background: #2A2A2A; border: none; padding: 6px; }"));
    _showDriverRecovery = !pendingRecoveryMessage.trimmed().isEmpty();

    if (!_hooks.pickFile) _hooks.pickFile = defaultPickFile;
    if (!_hooks.makeSettingsScreen) {
        _hooks.makeSettingsScreen = [](QWidget* parent, std::function<void()> onBack) {
            return placeholderPage(parent, QStringLiteral("settingsScreen"), QStringLiteral("Paramètres"), {},
                                   std::move(onBack));
        };
    }
    if (!_hooks.makeBoostScreen) {
        _hooks.makeBoostScreen = [this](QWidget* parent, int, std::optional<QString> message,
                                        std::function<void()> clearMessage) {
            QWidget* page =
                placeholderPage(parent, QStringLiteral("boostScreen"), QStringLiteral("Mode Boost"),
                                message.value_or(QString()), [this] { _provider.setBoostMode(false); });
            if (message && clearMessage) QTimer::singleShot(0, page, clearMessage);
            return page;
        };
    }
    if (!_hooks.showAccountDialog) {
        _hooks.showAccountDialog = [this](QWidget*) {
            _showSuccessSnackbar(QStringLiteral("Connectez-vous à votre compte pour ouvrir le Mode Boost"));
        };
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    _snackbar = new HomeSnackbar(this);

    connect(&_provider, &VantrelProvider::changed, this, [this] { _rebuild(); });
    _rebuild();
}

DashboardScreen::~DashboardScreen() = default;

DashboardScreen::GridMetrics DashboardScreen::gridMetrics(double s, double sectionWidth) {
    GridMetrics m{};
    m.spacing = 12 * std::clamp(s, 0.7, 1.5);
    m.sectionGap = 18 * std::clamp(s, 0.7, 1.5);
    m.inset = 12 * std::clamp(s, 0.6, 1.5);
    const double g = std::clamp(s, 0.6, 1.5);
    m.columns = std::clamp(int(std::floor(sectionWidth / (140 * g + m.spacing))), 2, 8);
    m.tileWidth = std::clamp((sectionWidth - m.spacing * (m.columns - 1)) / m.columns, 120.0, 320.0);
    return m;
}

QWidget* DashboardScreen::anchor(const QString& label) const {
    if (label == QLatin1String("tut-addapp")) return _tutAddAppKey;
    if (label == QLatin1String("tut-boost")) return _tutBoostKey;
    if (label == QLatin1String("tut-search")) return _tutSearchKey;
    if (label == QLatin1String("tut-settings")) return _tutSettingsKey;
    if (label == QLatin1String("tut-grid")) return _tutGridKey;
    return nullptr;
}

// --- Build ---

void DashboardScreen::_rebuild() {
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, _provider.accentColor());
    setPalette(pal);
    _rebuildBody();
    if (_bodyKey == QLatin1String("library")) {
        _refreshSidebar();
        _refreshCategoryFilters();
        _refreshSelectionBar();
        _refreshGrid();
    }
    _syncDriverRecoveryCover();
    _syncTutorial();
}

void DashboardScreen::_rebuildBody() {
    QString key;
    if (_provider.isBoostMode()) {
        key = QStringLiteral("boost-") + QString::number(_boostInitialTab.value_or(0)) + QLatin1Char('-') +
              _boostStartupMessage.value_or(QString());
    } else if (_showSettings) {
        key = QStringLiteral("settings");
    } else {
        key = QStringLiteral("library");
    }
    if (_body && key == _bodyKey) return;
    if (_body) {
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
    }
    _bodyKey = key;
    if (key.startsWith(QLatin1String("boost-"))) {
        _body = _hooks.makeBoostScreen(this, _boostInitialTab.value_or(0), _boostStartupMessage,
                                       [this] { _clearBoostStartupMessage(); });
    } else if (key == QLatin1String("settings")) {
        _body = _hooks.makeSettingsScreen(this, [this] {
            _showSettings = false;
            _rebuild();
        });
    } else {
        _buildLibraryView();
    }
    layout()->addWidget(_body);
    _body->show();
    _snackbar->raise();
    if (_driverRecoveryCover) _driverRecoveryCover->raise();
}

void DashboardScreen::_buildLibraryView() {
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("libraryView"));
    auto* row = new QHBoxLayout(_body);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    row->addWidget(_buildSidebar(_body));
    auto* col = new QVBoxLayout;
    col->setSpacing(8);
    col->addWidget(_buildTopBar(_body));
    col->addWidget(_buildAppsPanel(_body), 1);
    row->addLayout(col, 1);
}

QWidget* DashboardScreen::_buildPrimaryButton(QWidget* parent) {
    auto* b = new QPushButton(QStringLiteral("Ajouter des applications"), parent);
    b->setObjectName(QStringLiteral("addAppsButton"));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(buttonStyle(_provider.accentColor()) +
                     QStringLiteral("QPushButton { text-align: center; padding: 10px 4px; }"));
    connect(b, &QPushButton::clicked, this, [this] { fireAndForget(_addFromPicker(), "[Dashboard]"); });
    return b;
}

QWidget* DashboardScreen::_statTile(QWidget* parent, const QString& label, const QString& objectName) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(objectName);
    tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(255,255,255,10); border-radius: 10px; }")
                            .arg(objectName));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel(tile);
    icon->setPixmap(
        glyphPixmap(objectName.contains(QLatin1String("Selection")) ? Glyph::CheckCircle : Glyph::Apps, 18,
                    _provider.accentColor(), devicePixelRatioF()));
    auto* l = new QLabel(label, tile);
    l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,170); font-size: 13px;"));
    auto* v = new QLabel(tile);
    v->setObjectName(objectName + QStringLiteral("Value"));
    v->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 700;"));
    row->addWidget(icon);
    row->addWidget(l, 1);
    row->addWidget(v);
    return tile;
}

QWidget* DashboardScreen::_buildSidebar(QWidget* parent) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("sidebar"));
    bar->setFixedWidth(220);
    bar->setStyleSheet(QStringLiteral("QFrame#sidebar { background: #1A1B1F; border-radius: 14px; }"));
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(14, 16, 14, 14);
    col->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* logo = new LogoBadge(40, bar);
    applyAccent(logo, _provider.accentColor());
    header->addWidget(logo);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Vantrel"), bar);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 800;"));
    _welcome = new QLabel(bar);
    _welcome->setObjectName(QStringLiteral("welcomeLabel"));
    _welcome->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); font-size: 12px;"));
    titles->addWidget(title);
    titles->addWidget(_welcome);
    header->addLayout(titles, 1);
    col->addLayout(header);
    col->addSpacing(6);

    QWidget* add = _buildPrimaryButton(bar);
    _tutAddAppKey = add;
    col->addWidget(add);

    auto* boost = new QPushButton(QStringLiteral("Mode Boost"), bar);
    boost->setObjectName(QStringLiteral("boostButton"));
    boost->setIcon(glyphIcon(Glyph::Rocket, QColor(0xFFE84545), 18));
    boost->setCursor(Qt::PointingHandCursor);
    boost->setStyleSheet(buttonStyle(QColor(232, 69, 69, 40)));
    connect(boost, &QPushButton::clicked, this, [this] { _openBoostMode(); });
    _tutBoostKey = boost;
    col->addWidget(boost);

    auto* divider = new QFrame(bar);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,22);"));
    col->addWidget(divider);

    QWidget* apps = _statTile(bar, QStringLiteral("Applications"), QStringLiteral("statApplications"));
    QWidget* sel = _statTile(bar, QStringLiteral("Sélection"), QStringLiteral("statSelection"));
    _statApps = apps->findChild<QLabel*>(QStringLiteral("statApplicationsValue"));
    _statSelection = sel->findChild<QLabel*>(QStringLiteral("statSelectionValue"));
    col->addWidget(apps);
    col->addWidget(sel);

    auto* filtersScroll = new QScrollArea(bar);
    filtersScroll->setObjectName(QStringLiteral("categoryFiltersScroll"));
    filtersScroll->setFrameShape(QFrame::NoFrame);
    filtersScroll->setWidgetResizable(true);
    filtersScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filtersScroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       "QScrollArea > QWidget > QWidget { background: transparent; }"));
    _filters = new QWidget(filtersScroll);
    _filters->setObjectName(QStringLiteral("categoryFilters"));
    new QVBoxLayout(_filters);
    _filters->layout()->setContentsMargins(0, 4, 0, 0);
    filtersScroll->setWidget(_filters);
    col->addWidget(filtersScroll, 1);

    auto* version = new QLabel(QStringLiteral("Version ") + QString::fromUtf8(config::kAppVersionText), bar);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setStyleSheet(QStringLiteral("color: rgba(255,255,255,100); font-size: 11px;"));
    col->addWidget(version);
    return bar;
}

QWidget* DashboardScreen::_buildTopBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("topBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    _searchBar = new SearchBar(
        QStringLiteral("Rechercher une application..."),
        [this](const QString& t) { _provider.searchApps(t); }, [this] { _provider.clearSearch(); }, bar);
    applyAccent(_searchBar, _provider.accentColor());
    // A rebuilt field shows the text that still filters the grid.
    _searchBar->setText(_provider.searchQuery());
    _tutSearchKey = _searchBar;
    row->addWidget(_searchBar, 1);

    auto makeRound = [&](const QString& name, Glyph glyph, const QString& tip) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setIcon(glyphIcon(glyph, Qt::white, 22));
        b->setIconSize(QSize(22, 22));
        b->setFixedSize(50, 50);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(
            QStringLiteral("QToolButton { background: #1E1F24; border: 1px solid rgba(255,255,255,25);"
                           " border-radius: 12px; } QToolButton:hover { background: #2A2B31; }"));
        row->addWidget(b);
        return b;
    };
    QToolButton* help =
        makeRound(QStringLiteral("helpButton"), Glyph::Help, QStringLiteral("Aide et feedback"));
    connect(help, &QToolButton::clicked, this, [this, help] {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("helpMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Revoir le tutoriel"), this, [this] { showTutorial(); });
        menu->popup(help->mapToGlobal(QPoint(0, help->height())));
    });
    QToolButton* settings =
        makeRound(QStringLiteral("settingsButton"), Glyph::Settings, QStringLiteral("Paramètres"));
    connect(settings, &QToolButton::clicked, this, [this] {
        _showSettings = true;
        _rebuild();
    });
    _tutSettingsKey = settings;
    return bar;
}

QWidget* DashboardScreen::_buildSelectionBar(QWidget* parent) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("selectionBar"));
    bar->setStyleSheet(
        QStringLiteral("QFrame#selectionBar { background: rgba(255,255,255,10); border-radius: 10px; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 8, 6);
    _selectionCount = new QLabel(bar);
    _selectionCount->setObjectName(QStringLiteral("selectionCount"));
    _selectionCount->setStyleSheet(QStringLiteral("color: white; font-weight: 700;"));
    row->addWidget(_selectionCount, 1);
    auto textButton = [&](const QString& text, const QString& name, const QColor& color) {
        auto* b = new QPushButton(text, bar);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                        " padding: 6px 12px; font-weight: 700; }"
                                        "QPushButton:disabled { color: rgba(255,255,255,70); }")
                             .arg(color.name()));
        row->addWidget(b);
        return b;
    };
    QPushButton* all =
        textButton(QStringLiteral("Tout sélectionner"), QStringLiteral("selectAllButton"), Qt::white);
    QPushButton* cancel =
        textButton(QStringLiteral("Annuler"), QStringLiteral("cancelSelectionButton"), Qt::white);
    _bulkDeleteButton =
        textButton(QStringLiteral("Supprimer"), QStringLiteral("bulkDeleteButton"), QColor(0xFFFF5252));
    connect(all, &QPushButton::clicked, this, [this] { _selectAllVisible(); });
    connect(cancel, &QPushButton::clicked, this, [this] { _cancelSelection(); });
    connect(_bulkDeleteButton, &QPushButton::clicked, this,
            [this] { fireAndForget(_confirmBulkDelete(), "[Dashboard]"); });
    return bar;
}

QWidget* DashboardScreen::_buildAppsPanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("appsPanel"));
    panel->setStyleSheet(
        QStringLiteral("QFrame#appsPanel { background: %1; border-radius: 14px; }").arg(kPanelColour.name()));
    _tutGridKey = panel;
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(6);
    _selectionBar = _buildSelectionBar(panel);
    col->addWidget(_selectionBar);

    auto* stack = new QStackedWidget(panel);
    stack->setObjectName(QStringLiteral("gridStack"));

    // 0: loading
    auto* loading = new QWidget(stack);
    loading->setObjectName(QStringLiteral("gridLoading"));
    auto* lcol = new QVBoxLayout(loading);
    auto* bar = new QProgressBar(loading);
    bar->setRange(0, 0);
    bar->setFixedSize(180, 4);
    bar->setTextVisible(false);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,15); border: none; }"
                                      "QProgressBar::chunk { background: %1; }")
                           .arg(_provider.accentColor().name()));
    lcol->addStretch(1);
    lcol->addWidget(bar, 0, Qt::AlignCenter);
    lcol->addStretch(1);
    stack->addWidget(loading);

    // 1: empty state
    auto* empty = new QWidget(stack);
    empty->setObjectName(QStringLiteral("emptyState"));
    auto* ecol = new QVBoxLayout(empty);
    ecol->setSpacing(10);
    ecol->addStretch(1);
    auto* badge = new QLabel(empty);
    {
        QPixmap pm(QSize(84, 84) * devicePixelRatioF());
        pm.setDevicePixelRatio(devicePixelRatioF());
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = _provider.accentColor();
        c.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(0, 0, 84, 84));
        paintGlyph(p, Glyph::Rocket, QRectF(22, 22, 40, 40), _provider.accentColor());
        p.end();
        badge->setPixmap(pm);
    }
    ecol->addWidget(badge, 0, Qt::AlignCenter);
    auto* etitle = new QLabel(QStringLiteral("Aucune application"), empty);
    etitle->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 800;"));
    ecol->addWidget(etitle, 0, Qt::AlignCenter);
    auto* etext =
        new QLabel(QStringLiteral("Importez vos raccourcis et executables directement depuis vos fichiers, "
                                  "sans dependre du drag and drop Windows"),
                   empty);
    etext->setWordWrap(true);
    etext->setAlignment(Qt::AlignCenter);
    // A wrapped label placed by alignment gets no height for its width: give it a fixed width.
    etext->setFixedWidth(420);
    etext->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); font-size: 13px;"));
    etext->ensurePolished();
    etext->setMinimumHeight(etext->heightForWidth(420));
    ecol->addWidget(etext, 0, Qt::AlignHCenter);
    auto* import = new QToolButton(empty);
    import->setObjectName(QStringLiteral("importButton"));
    import->setToolTip(QStringLiteral("Importer des applications"));
    import->setFixedSize(62, 62);
    import->setIcon(glyphIcon(Glyph::Upload, Qt::white, 28));
    import->setIconSize(QSize(28, 28));
    import->setCursor(Qt::PointingHandCursor);
    import->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 14px; }"
                       "QToolButton:hover { background: %2; }")
            .arg(_provider.accentColor().name(), _provider.accentColor().lighter(118).name()));
    connect(import, &QToolButton::clicked, this, [this] { fireAndForget(_addFromPicker(), "[Dashboard]"); });
    ecol->addWidget(import, 0, Qt::AlignCenter);
    auto* ehint = new QLabel(QStringLiteral("Cliquez sur l'icone pour importer"), empty);
    ehint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,110); font-size: 12px;"));
    ecol->addWidget(ehint, 0, Qt::AlignCenter);
    ecol->addStretch(1);
    stack->addWidget(empty);

    // 2: the grid
    _gridScroll = new QScrollArea(stack);
    _gridScroll->setObjectName(QStringLiteral("appsGrid"));
    _gridScroll->setFrameShape(QFrame::NoFrame);
    _gridScroll->setWidgetResizable(false);
    _gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _gridScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _gridScroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; "
        "}"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,70); border-radius: 3px; min-height: "
        "30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    dashboard::GridContent::Callbacks cb;
    // A tile outlives changes the grid does not show (a launch count): its actions act on the entry as the
    // state object has it now, so a launch or an edit never writes an older copy back.
    auto latest = [this](const AppItem& shown) {
        for (const AppItem& a : _provider.apps())
            if (a.id == shown.id) return a;
        return shown;
    };
    auto tileActions = [this, latest](const AppItem& entry) {
        AppTile::Callbacks t;
        t.onLaunch = [this, entry, latest] { return _onLaunch(latest(entry)); };
        t.onLongPress = [this, id = entry.id] { _onLongPress(id); };
        t.onEdit = [this, entry, latest] { return _showEditAppDialog(latest(entry)); };
        t.onDelete = [this, entry, latest] { return _confirmDelete(latest(entry)); };
        t.onToggleSelect = [this, id = entry.id] { _onToggleSelect(id); };
        return t;
    };
    cb.makeTile = [this, tileActions](const AppItem& app, QWidget* parent) {
        auto* tile = new AppTile(app, tileActions(app), _selectionMode, _selectedIds.contains(app.id),
                                 _provider.iconScale(), parent);
        applyAccent(tile, _provider.accentColor());
        return tile;
    };
    cb.reuseTile = [this, tileActions](AppTile* tile, const AppItem& app) {
        tile->reuse(app, tileActions(app), _selectionMode, _selectedIds.contains(app.id),
                    _provider.iconScale());
        applyAccent(tile, _provider.accentColor());
    };
    cb.onSectionReorder = [this](int o, int n) { _onSectionReorder(o, n); };
    cb.onDrop = [this](const QString& id, std::optional<QString> before, std::optional<QString> category) {
        _onTileDrop(id, std::move(before), std::move(category));
    };
    _grid = new dashboard::GridContent(cb, _gridScroll);
    // The grid lies inside the panel's margins, clear of its rounded corners: it paints the panel's
    // colour itself, so that a repaint of the grid does not repaint the panel and the screen below it.
    _grid->setOpaqueBackground(kPanelColour);
    applyAccent(_grid, _provider.accentColor());
    _gridScroll->setWidget(_grid);
    _gridScroll->viewport()->installEventFilter(this);
    auto syncVisible = [this] {
        if (!_grid || !_gridScroll) return;
        const QRect vis(0, _gridScroll->verticalScrollBar()->value(), _gridScroll->viewport()->width(),
                        _gridScroll->viewport()->height());
        _grid->setVisibleRect(vis);
    };
    connect(_gridScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, syncVisible);
    stack->addWidget(_gridScroll);
    col->addWidget(stack, 1);

    _selectionBadge = new QLabel(panel);
    _selectionBadge->setObjectName(QStringLiteral("selectionBadge"));
    _selectionBadge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 10px;"
                                                  " padding: 3px 10px; font-weight: 700; font-size: 12px;")
                                       .arg(_provider.accentColor().name()));
    _selectionBadge->hide();
    panel->installEventFilter(this);
    return panel;
}

// --- Refresh on every notification ---

void DashboardScreen::_refreshSidebar() {
    if (_welcome) {
        const QString name = _provider.userName().trimmed();
        _welcome->setText(QStringLiteral("Bienvenue ") +
                          (name.isEmpty() ? QStringLiteral("Personne") : name));
    }
    if (_statApps) _statApps->setText(QString::number(_provider.filteredApps().size()));
    if (_statSelection)
        _statSelection->setText(_selectedIds.isEmpty() ? QStringLiteral("aucune")
                                                       : QString::number(_selectedIds.size()));
}

void DashboardScreen::_refreshCategoryFilters() {
    if (!_filters) return;
    const QStringList categories = _provider.categories();
    const std::optional<QString> filter = _provider.categoryFilter();
    // Chips are rebuilt only when what they show changed, not on every keystroke.
    const QString key =
        categories.join(QLatin1Char('\n')) + QLatin1Char('\t') + filter.value_or(QStringLiteral("\r"));
    if (_filters->property("chipsKey").toString() == key && _filters->property("chipsBuilt").toBool()) return;
    _filters->setProperty("chipsKey", key);
    _filters->setProperty("chipsBuilt", true);
    QLayout* l = _filters->layout();
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (categories.isEmpty()) return;
    auto* wrap = new ChipWrap(_filters);
    const QColor accent = _provider.accentColor();
    auto chip = [&](const QString& text, bool selected, const QString& name, std::optional<QString> value) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setChecked(selected);
        b->setProperty("category", value.value_or(QString()));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,14);"
                                        " border: 1px solid rgba(255,255,255,30); border-radius: 11px;"
                                        " padding: 4px 12px; font-size: 12px; }"
                                        "QPushButton:checked { background: %1; border-color: %1; }")
                             .arg(accent.name()));
        // Choosing the chip already selected sets the same filter again; there is no toggle-off, so the
        // click's own toggle is undone before anything else is shown.
        connect(b, &QPushButton::clicked, this, [this, b, selected, value] {
            b->setChecked(selected);
            _provider.setCategoryFilter(value);
        });
        wrap->addChip(b);
    };
    chip(QStringLiteral("Toutes"), !filter.has_value(), QStringLiteral("categoryChipAll"), std::nullopt);
    for (const QString& c : categories) {
        chip(c, filter && filter->compare(c, Qt::CaseInsensitive) == 0, QStringLiteral("categoryChip"), c);
    }
    l->addWidget(wrap);
    static_cast<QVBoxLayout*>(l)->addStretch(1);
}

void DashboardScreen::_refreshSelectionBar() {
    if (!_selectionBar) return;
    _selectionBar->setVisible(_selectionMode);
    const QString count = QString::number(_selectedIds.size()) + QStringLiteral(" sélectionnée(s)");
    if (_selectionCount) _selectionCount->setText(count);
    // Bulk delete works on what the user can see (see _confirmBulkDelete).
    if (_bulkDeleteButton) _bulkDeleteButton->setEnabled(!_visibleSelectedIds().isEmpty());
    if (_selectionBadge) {
        _selectionBadge->setText(count);
        _selectionBadge->setVisible(_selectionMode);
        _selectionBadge->adjustSize();
        if (QWidget* panel = _selectionBadge->parentWidget())
            _selectionBadge->move(panel->width() - _selectionBadge->width() - 14, 10);
        _selectionBadge->raise();
    }
}

void DashboardScreen::_refreshGrid() {
    if (!_grid || !_gridScroll) return;
    auto* stack = qobject_cast<QStackedWidget*>(_gridScroll->parentWidget());
    if (_provider.isLoading()) {
        stack->setCurrentIndex(0);
        return;
    }
    const QList<AppItem>& visible = _provider.filteredApps();
    if (visible.isEmpty()) {
        stack->setCurrentIndex(1);
        _grid->setModel({}, _provider.iconScale(), _selectionMode, _selectedIds);
        return;
    }
    stack->setCurrentIndex(2);

    // Sections: the uncategorised one first (only when it has entries), then every category in the
    // stored order, also those whose entries are all hidden by a search or a filter.
    QList<int> uncategorised;
    QHash<QString, QList<int>> byCategory;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const std::optional<QString>& category = visible.at(i).category;
        // Most categories have nothing to trim: skip the trimming (and its copy) for them.
        const bool bare =
            !category || category->isEmpty() || (!category->front().isSpace() && !category->back().isSpace());
        const QString c = !category ? QString() : bare ? *category : category->trimmed();
        if (c.isEmpty())
            uncategorised << int(i);
        else
            byCategory[c] << int(i);
    }
    QList<dashboard::GridSection> sections;
    if (!uncategorised.isEmpty())
        sections << dashboard::GridSection{std::nullopt, dashboard::SectionEntries(visible, uncategorised)};
    for (const QString& c : _provider.categories())
        sections << dashboard::GridSection{c, dashboard::SectionEntries(visible, byCategory.value(c))};
    // The viewport first, so that the model is laid out and its tiles made once, for the part in view.
    _grid->setViewport(_gridScroll->viewport()->width(),
                       QRect(0, _gridScroll->verticalScrollBar()->value(), _gridScroll->viewport()->width(),
                             _gridScroll->viewport()->height()));
    _grid->setModel(std::move(sections), _provider.iconScale(), _selectionMode, _selectedIds);
}

QList<DashboardScreen::SectionView> DashboardScreen::sectionsShown() const {
    QList<SectionView> out;
    if (!_grid || showsEmptyState()) return out;
    for (const auto& s : _grid->sections()) {
        SectionView v{s.category, {}};
        for (qsizetype k = 0; k < s.entries.size(); ++k) v.ids << s.entries.at(k).id;
        out << v;
    }
    return out;
}

bool DashboardScreen::showsEmptyState() const {
    if (!_gridScroll) return false;
    auto* stack = qobject_cast<QStackedWidget*>(_gridScroll->parentWidget());
    return stack && stack->currentIndex() == 1;
}

bool DashboardScreen::eventFilter(QObject* watched, QEvent* event) {
    if (_gridScroll && watched == _gridScroll->viewport() && event->type() == QEvent::Resize && _grid) {
        _grid->relayout(_gridScroll->viewport()->width());
        _grid->setVisibleRect(QRect(0, _gridScroll->verticalScrollBar()->value(),
                                    _gridScroll->viewport()->width(), _gridScroll->viewport()->height()));
    }
    if (_selectionBadge && watched == _selectionBadge->parentWidget() && event->type() == QEvent::Resize)
        _refreshSelectionBar();
    return QWidget::eventFilter(watched, event);
}

// --- Tutorial ---

QList<CoachmarkStep> DashboardScreen::_buildCoachmarkSteps() const {
    auto step = [](QWidget* target, CoachmarkSide side, Glyph icon, QRgb accent, QString title, QString body,
                   QStringList bullets, bool centered) {
        CoachmarkStep s;
        s.targetKey = target;
        s.side = side;
        s.icon = icon;
        s.accent = QColor::fromRgba(accent);
        s.title = std::move(title);
        s.body = std::move(body);
        s.bullets = std::move(bullets);
        s.centered = centered;
        return s;
    };
    return {
        step(nullptr, CoachmarkSide::Auto, Glyph::WavingHand, 0xFF60A5FA,
             QStringLiteral("Bienvenue sur Vantrel"),
             QStringLiteral(
                 "Vantrel est votre lanceur centralisé pour vos jeux, applications et raccourcis Windows. "
                 "Ce guide rapide vous montre les fonctions principales et comment activer le Mode Boost."),
             {QStringLiteral("Tutoriel interactif avec flèches et zones mises en évidence"),
              QStringLiteral("Vous pourrez le relancer depuis le menu Aide")},
             true),
        step(_tutAddAppKey, CoachmarkSide::Right, Glyph::Upload, 0xFF60A5FA,
             QStringLiteral("Ajouter vos applications"),
             QStringLiteral(
                 "Cliquez ici pour importer vos jeux, logiciels ou raccourcis. Vous pouvez ajouter plusieurs "
                 "fichiers en une fois ou un dossier entier."),
             {QStringLiteral("Formats : .exe, .lnk, .bat, .cmd, .url, .msc"),
              QStringLiteral("L'import remplace le drag & drop pour rester fiable"),
              QStringLiteral("Une fois importées, vous pouvez les renommer et catégoriser")},
             false),
        step(_tutSearchKey, CoachmarkSide::Bottom, Glyph::Search, 0xFFFBBF24,
             QStringLiteral("Rechercher rapidement"),
             QStringLiteral(
                 "Utilisez la barre de recherche pour filtrer instantanément vos applications. Tapez "
                 "quelques lettres et lancez en un clic."),
             {}, false),
        step(_tutGridKey, CoachmarkSide::Left, Glyph::Dashboard, 0xFF4ADE80,
             QStringLiteral("Votre tableau de bord"),
             QStringLiteral(
                 "Toutes vos applications apparaissent ici. Cliquez pour lancer, faites un clic droit pour "
                 "modifier ou maintenez pour activer la sélection multiple."),
             {QStringLiteral("Organisation par catégories depuis le panneau de gauche"),
              QStringLiteral("Édition (nom, icône, catégorie) via le menu de chaque tuile"),
              QStringLiteral("Glisser-déposer pour réordonner")},
             false),
        step(_tutBoostKey, CoachmarkSide::Right, Glyph::Rocket, 0xFFE84545, QStringLiteral("Mode Boost"),
             QStringLiteral(
                 "Le Mode Boost ouvre la suite d'optimisation, de surveillance et de nettoyage avancée de "
                 "Vantrel."),
             {QStringLiteral("Nettoyage profond multi-catégories avec suivi en direct"),
              QStringLiteral("Optimisation réseau, RAM, alimentation et services"),
              QStringLiteral("Surveillance température, GPU, CPU, disque"),
              QStringLiteral("Outils avancés : drivers, restauration, benchmarks"),
              QStringLiteral("Ces actions nécessitent parfois les droits administrateur")},
             false),
        step(_tutSettingsKey, CoachmarkSide::Bottom, Glyph::Settings, 0xFFFBBF24,
             QStringLiteral("Compte et préférences"),
             QStringLiteral(
                 "Votre compte et vos préférences (nom, couleur, taille des icônes, démarrage) se gèrent "
                 "depuis la page Paramètres."),
             {}, false),
        step(nullptr, CoachmarkSide::Auto, Glyph::CheckCircle, 0xFF4ADE80, QStringLiteral("Vous êtes prêt !"),
             QStringLiteral(
                 "Vous connaissez maintenant l'essentiel. Vous pouvez relancer ce tutoriel à tout moment "
                 "depuis le menu Aide en haut à droite."),
             {}, true),
    };
}

void DashboardScreen::_syncTutorial() {
    const bool want = _showTutorial && !_showIntro && !_provider.isBoostMode() && !_showSettings;
    if (want && !_tutorial) {
        _tutorial = new CoachmarkOverlay(
            _buildCoachmarkSteps(), [this] { _onTutorialDone(); }, [this] { _onTutorialDone(); }, this);
        _tutorial->show();
        _tutorial->raise();
    } else if (!want && _tutorial) {
        _tutorial->hide();
        _tutorial->deleteLater();
        _tutorial = nullptr;
    } else if (_tutorial) {
        // The library may have been rebuilt: point the steps at the current view parts.
        _tutorial->setSteps(_buildCoachmarkSteps());
        _tutorial->raise();
    }
    _snackbar->raise();
}

void DashboardScreen::_onTutorialDone() {
    _showTutorial = false;
    _syncTutorial();
    fireAndForget(_provider.setDashboardTutorialSeen(), "[Dashboard]");
}

void DashboardScreen::showTutorial() {
    if (_tutorial) {
        _tutorial->hide();
        _tutorial->deleteLater();
        _tutorial = nullptr;
    }
    _showTutorial = true;
    _syncTutorial();
}

QCoro::Task<> DashboardScreen::runStartupSequence() {
    QPointer<DashboardScreen> self(this);
    for (int i = 0; i < 80; ++i) {
        if (!self) co_return;
        if (!_provider.isLoading() && !_provider.isAccountBusy()) break;
        co_await QCoro::sleepFor(100ms);
    }
    if (!self) co_return;
    if (_showDriverRecovery) {
        const bool reopened = co_await _restorePendingDriverRecovery(_pendingRecoveryMessage);
        // A reopened boost screen is the whole of this start: no error, no tutorial over it.
        if (reopened || !self) co_return;
    }
    // A storage notice outweighs a start-up error: it says why the library or the settings look empty.
    if (const std::optional<QString> notice = _provider.takeStorageNotice())
        _snackbar->showMessage(*notice, HomeSnackbar::Kind::Error, kRed700, kStorageNoticeMs);
    else
        _checkForErrors();
    if (!_provider.dashboardTutorialSeen()) {
        co_await QCoro::sleepFor(250ms);
        if (!self) co_return;
        _showTutorial = true;
        _syncTutorial();
    }
}

QCoro::Task<bool> DashboardScreen::_restorePendingDriverRecovery(QString message) {
    const QString text = message.trimmed();
    // A recovery is reported once, whatever happens next.
    _provider.setAppSetting(QStringLiteral("driver_recovery_pending_message"), QString());
    if (!_provider.isAccountLoggedIn()) {
        _showDriverRecovery = false;
        _syncDriverRecoveryCover();
        co_return false;
    }
    std::optional<int> tab = _hooks.lastKnownTab ? _hooks.lastKnownTab() : std::nullopt;
    if (!tab)
        tab = _provider.getAppSetting<int>(QStringLiteral("gpu_recovery_saved_tab"), kRecoveryDefaultTab);
    const int chosen = tab.value_or(kRecoveryDefaultTab);
    _provider.setAppSetting(QStringLiteral("gpu_recovery_saved_tab"), QVariant());
    _boostInitialTab = chosen;
    _boostStartupMessage = text;
    _showIntro = false;
    _showDriverRecovery = false;
    _showSettings = false;
    _provider.setBoostMode(true);
    _rebuild();
    if (_hooks.reportPageToWatchdog) _hooks.reportPageToWatchdog(QStringLiteral("boost"), chosen);
    QTimer::singleShot(0, this,
                       [this] { fireAndForget(_refreshWindowAfterDriverRecovery(), "[Dashboard]"); });
    co_return true;
}

// Some drivers leave the surface of a recovered window stale until it is shown anew.
QCoro::Task<> DashboardScreen::_refreshWindowAfterDriverRecovery() {
    QPointer<DashboardScreen> self(this);
    co_await QCoro::sleepFor(220ms);
    if (!self || !isVisible()) co_return;
    QPointer<QWidget> top = window();
    top->hide();
    co_await QCoro::sleepFor(120ms);
    if (!top) co_return;
    top->show();
    if (top->isMinimized()) top->showNormal();
    top->raise();
    top->activateWindow();
}

void DashboardScreen::_syncDriverRecoveryCover() {
    if (_showDriverRecovery && !_driverRecoveryCover) {
        _driverRecoveryCover = _buildDriverRecoveryOverlay();
        _driverRecoveryCover->setGeometry(rect());
        _driverRecoveryCover->show();
        _driverRecoveryCover->raise();
    } else if (!_showDriverRecovery && _driverRecoveryCover) {
        _driverRecoveryCover->hide();
        _driverRecoveryCover->deleteLater();
        _driverRecoveryCover = nullptr;
    }
}

QWidget* DashboardScreen::_buildDriverRecoveryOverlay() {
    auto* cover = new QWidget(this);
    cover->setObjectName(QStringLiteral("driverRecoveryCover"));
    cover->setAttribute(Qt::WA_StyledBackground);
    cover->setStyleSheet(QStringLiteral("QWidget#driverRecoveryCover { background: #0F0F10; }"));
    auto* col = new QVBoxLayout(cover);
    col->setSpacing(14);
    col->addStretch(1);
    col->addWidget(new Spinner(cover, 22, QColor(255, 255, 255, 200)), 0, Qt::AlignHCenter);
    auto* label = new QLabel(QStringLiteral("Reprise de l'installation du pilote..."), cover);
    label->setObjectName(QStringLiteral("driverRecoveryText"));
    label->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"));
    col->addWidget(label, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return cover;
}

void DashboardScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    static const char* kStarted = "vantrelStartupStarted";
    if (_hooks.startSequenceOnShow && !property(kStarted).toBool()) {
        setProperty(kStarted, true);
        fireAndForget(runStartupSequence(), "[Dashboard]");
    }
}

void DashboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_driverRecoveryCover) _driverRecoveryCover->setGeometry(rect());
    if (_tutorial) _tutorial->rebuild();
}

// --- Messages ---

void DashboardScreen::_checkForErrors() {
    const std::optional<QString> error = _provider.errorMessage();
    if (error && !error->isEmpty()) _snackbar->showMessage(*error, HomeSnackbar::Kind::Error, kRed700);
}

void DashboardScreen::_showSuccessSnackbar(const QString& text) {
    _snackbar->showMessage(text, HomeSnackbar::Kind::Success, _provider.accentColor());
}

QCoro::Task<bool> DashboardScreen::_askConfirmation(QString title, QString text, QString note) {
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: #17181C; }"));
    dialog->setMinimumWidth(380);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 20, 24, 18);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(glyphPixmap(Glyph::Delete, 24, QColor(0xFFFF5252), devicePixelRatioF()));
    auto* t = new QLabel(title, dialog);
    t->setObjectName(QStringLiteral("confirmTitle"));
    t->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 700;"));
    head->addWidget(icon);
    head->addWidget(t, 1);
    col->addLayout(head);
    auto* body = new QLabel(text, dialog);
    body->setObjectName(QStringLiteral("confirmText"));
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200); font-size: 14px;"));
    col->addWidget(body);
    if (!note.isEmpty()) {
        auto* n = new QLabel(note, dialog);
        n->setObjectName(QStringLiteral("confirmNote"));
        n->setWordWrap(true);
        n->setStyleSheet(QStringLiteral("color: #FBBF24; font-size: 13px;"));
        col->addWidget(n);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), dialog);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: rgba(255,255,255,200); background: transparent;"
                       " border: none; padding: 8px 14px; font-weight: 600; }"));
    auto* accept = new QPushButton(QStringLiteral("Supprimer"), dialog);
    accept->setObjectName(QStringLiteral("confirmAccept"));
    accept->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: #E53935; border: none;"
                       " border-radius: 8px; padding: 8px 16px; font-weight: 700; }"));
    cancel->setAutoDefault(false);
    accept->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    col->addLayout(buttons);
    DialogBarrier barrier(this);
    dialog->open();
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

// --- Tile actions ---

QCoro::Task<> DashboardScreen::_onLaunch(AppItem app) {
    QPointer<DashboardScreen> self(this);
    if (_selectionMode) {
        _onToggleSelect(app.id);
        co_return;
    }
    const bool ok = co_await _provider.launchApp(app);
    if (!self) co_return;
    if (ok)
        _showSuccessSnackbar(QStringLiteral("Lancement de ") + app.name + QStringLiteral("..."));
    else
        _checkForErrors();
}

void DashboardScreen::_onLongPress(const QString& id) {
    _selectionMode = true;
    _selectedIds.insert(id);
    _rebuild();
}

void DashboardScreen::_onToggleSelect(const QString& id) {
    if (_selectedIds.contains(id))
        _selectedIds.remove(id);
    else
        _selectedIds.insert(id);
    if (_selectedIds.isEmpty()) _selectionMode = false;
    _rebuild();
}

void DashboardScreen::_selectAllVisible() {
    _selectedIds.clear();
    for (const AppItem& a : _provider.filteredApps()) _selectedIds.insert(a.id);
    _rebuild();
}

void DashboardScreen::_cancelSelection() {
    _selectedIds.clear();
    _selectionMode = false;
    _rebuild();
}

QStringList DashboardScreen::_visibleSelectedIds() const {
    QStringList ids;
    for (const AppItem& a : _provider.filteredApps())
        if (_selectedIds.contains(a.id)) ids << a.id;
    return ids;
}

QCoro::Task<> DashboardScreen::_confirmDelete(AppItem app) {
    QPointer<DashboardScreen> self(this);
    const bool yes = co_await _askConfirmation(
        QStringLiteral("Supprimer l'application ?"),
        QStringLiteral("Voulez-vous vraiment supprimer cette application ?\nCette action est irreversible."),
        QString());
    if (!self || !yes) co_return;
    const bool ok = co_await _provider.deleteApp(app.id);
    if (!self) co_return;
    if (!ok) {
        _checkForErrors();
        co_return;
    }
    _showSuccessSnackbar(app.name + QStringLiteral(" supprimee"));
    if (_selectionMode) {
        _selectedIds.remove(app.id);
        if (_selectedIds.isEmpty()) _selectionMode = false;
        _rebuild();
    }
}

QCoro::Task<> DashboardScreen::_confirmBulkDelete() {
    QPointer<DashboardScreen> self(this);
    // Only what the user can see is deleted: entries selected earlier and hidden since by the search or
    // the category filter stay, and the dialog says so.
    const QStringList ids = _visibleSelectedIds();
    if (ids.isEmpty()) co_return;
    const int hidden = int(_selectedIds.size()) - int(ids.size());
    QString note;
    if (hidden > 0) {
        note = QString::number(hidden) +
               QStringLiteral(
                   " application(s) sélectionnée(s) mais masquée(s) par la recherche ou le filtre ne "
                   "seront pas supprimée(s).");
    }
    const bool yes = co_await _askConfirmation(
        QStringLiteral("Supprimer les applications ?"),
        QStringLiteral("Supprimer ") + QString::number(ids.size()) + QStringLiteral(" application(s) ?"),
        note);
    if (!self || !yes) co_return;
    const bool ok = co_await _provider.deleteApps(ids);
    if (!self) co_return;
    if (!ok) {
        _checkForErrors();
        co_return;
    }
    _selectedIds.clear();
    _selectionMode = false;
    _rebuild();
    _showSuccessSnackbar(QStringLiteral("Supprimees"));
}

QCoro::Task<> DashboardScreen::_showEditAppDialog(AppItem app) {
    QPointer<DashboardScreen> self(this);
    AddEditAppDialog::Config config;
    config.app = app;
    config.initialShortcut = _provider.getAppShortcut(app.id);
    config.categories = _provider.categories();
    const std::optional<AddEditResult> result =
        co_await AddEditAppDialog::showAndWait(this, config, _hooks.pickFile);
    if (!self || !result) co_return;
    const bool ok = co_await _provider.updateApp(result->item);
    if (!self) co_return;
    if (!ok) {
        _checkForErrors();
        co_return;
    }
    co_await _provider.setAppShortcut(result->item.id, result->shortcut);
    if (!self) co_return;
    _showSuccessSnackbar(QStringLiteral("Application mise à jour"));
}

// --- Adding ---

QCoro::Task<> DashboardScreen::_addFromPicker() {
    QPointer<DashboardScreen> self(this);
    std::optional<QString> path;
    try {
        const QStringList anyFile;
        path = co_await _hooks.pickFile(QStringLiteral("Sélectionner une application à importer"), anyFile);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Dashboard] chooser failed:" << e.what();
    }
    if (!self || !path || path->isEmpty()) co_return;
    const QStringList paths(*path);
    co_await _addAppsFromPaths(paths);
}

QCoro::Task<> DashboardScreen::_addAppsFromPaths(QStringList paths) {
    QPointer<DashboardScreen> self(this);
    QStringList taken;
    for (QString p : paths) {
        p = p.trimmed();
        if (p.isEmpty()) continue;
        const QFileInfo info(p);
        if (fileExistsAt(info)) {
            if (isSupportedImportPath(p)) taken << p;
        } else if (info.isDir()) {
            const QFileInfoList entries =
                QDir(p).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::System);
            for (const QFileInfo& e : entries)
                if (!isFileSystemLink(e) && fileExistsAt(e) && isSupportedImportPath(e.filePath()))
                    taken << e.filePath();
        }
    }
    taken.removeDuplicates();
    std::sort(taken.begin(), taken.end());
    if (taken.isEmpty()) {
        _showSuccessSnackbar(
            QStringLiteral("Sélectionnez un fichier ou un dossier contenant des executables valides"));
        co_return;
    }
    if (taken.size() == 1) {
        AddEditAppDialog::Config config;
        config.position = int(_provider.filteredApps().size());
        config.initialName = nameWithoutExtension(taken.first());
        config.initialPath = taken.first();
        config.categories = _provider.categories();
        const std::optional<AddEditResult> result =
            co_await AddEditAppDialog::showAndWait(this, config, _hooks.pickFile);
        if (!self || !result) co_return;
        const bool ok = co_await _provider.addApp(result->item);
        if (!self) co_return;
        if (!ok) {
            // A failed add is shown, not swallowed: the user just asked for it.
            _checkForErrors();
            co_return;
        }
        if (result->shortcut) co_await _provider.setAppShortcut(result->item.id, result->shortcut);
        if (!self) co_return;
        _showSuccessSnackbar(QStringLiteral("1 application(s) ajoutée(s)"));
        co_return;
    }
    QList<AppItem> items;
    const int base = int(_provider.filteredApps().size());
    for (int i = 0; i < taken.size(); ++i)
        items << AppItem::create(nameWithoutExtension(taken.at(i)), taken.at(i), std::nullopt, base + i,
                                 std::nullopt);
    const int saved = co_await _provider.addApps(items);
    if (!self) co_return;
    if (saved > 0)
        _showSuccessSnackbar(QString::number(saved) + QStringLiteral(" application(s) importée(s)"));
    if (saved < items.size()) _checkForErrors();
}

// --- Drag and drop ---

void DashboardScreen::_onSectionReorder(int oldIndex, int newIndex) {
    if (!_grid) return;
    const bool uncategorisedShown = !_grid->sections().isEmpty() && !_grid->sections().first().category;
    if (uncategorisedShown) {
        // The uncategorised section stays first: nothing moves above or out of it.
        if (oldIndex == 0 || newIndex == 0) return;
        --oldIndex;
        --newIndex;
    }
    if (oldIndex == newIndex || oldIndex + 1 == newIndex) return;  // dropped where it was
    fireAndForget(_provider.reorderCategories(oldIndex, newIndex), "[Dashboard]");
}

void DashboardScreen::_onTileDrop(const QString& draggedId, std::optional<QString> beforeId,
                                  std::optional<QString> category) {
    if (_selectionMode) return;
    if (beforeId && *beforeId == draggedId) return;
    fireAndForget(_moveAndReport(draggedId, std::move(beforeId), std::move(category)), "[Dashboard]");
}

QCoro::Task<> DashboardScreen::_moveAndReport(QString draggedId, std::optional<QString> beforeId,
                                              std::optional<QString> category) {
    QPointer<DashboardScreen> self(this);
    const std::optional<QString> before = _provider.errorMessage();
    co_await _provider.moveApp(draggedId, beforeId, category);
    if (!self) co_return;
    // A failed move leaves its text in the state object; show it rather than let the tile jump back
    // without a word. The text alone cannot tell a new failure from an old identical one, so the entry's
    // place is checked too.
    const std::optional<QString> after = _provider.errorMessage();
    if (!after || after->isEmpty()) co_return;
    bool landed = true;
    const QList<AppItem>& apps = _provider.apps();
    for (qsizetype i = 0; i < apps.size(); ++i) {
        if (apps[i].id != draggedId) continue;
        const QString wanted = category.value_or(QString()).trimmed();
        landed = apps[i].category.value_or(QString()).trimmed() == wanted;
        bool beforeExists = false;
        if (beforeId)
            for (const AppItem& a : apps) beforeExists = beforeExists || a.id == *beforeId;
        if (beforeExists)
            landed = landed && i + 1 < apps.size() && apps[i + 1].id == *beforeId;
        else
            landed = landed && i == apps.size() - 1;
        break;
    }
    if (after != before || !landed) _checkForErrors();
}

// --- Boost mode and keys ---

void DashboardScreen::_openBoostMode() {
    if (_provider.isAccountLoggedIn()) {
        _provider.setBoostMode(true);
        if (_hooks.reportPageToWatchdog) _hooks.reportPageToWatchdog(QStringLiteral("boost"), 0);
        return;
    }
    if (_hooks.showAccountDialog) _hooks.showAccountDialog(this);
}

void DashboardScreen::_clearBoostStartupMessage() {
    if (!_boostStartupMessage) return;
    _boostStartupMessage.reset();
    _rebuild();
}

bool DashboardScreen::_handleKeyboardShortcut(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
    if (_showSettings || _provider.isBoostMode() || _showIntro) return false;
    const int key = event->key();
    if (isShortcutModifierKey(key) || key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return false;
    const QString text = shortcutTextFor(event->modifiers(), key);
    if (text.isEmpty()) return false;
    const std::optional<AppItem> app = _provider.findAppByShortcut(text);
    if (!app) return false;
    // Not awaited: two presses in a row start two launches; the handler shows no message.
    fireAndForget([](VantrelProvider& provider,
                     AppItem entry) -> QCoro::Task<> { co_await provider.launchApp(entry); }(_provider, *app),
                  "[Dashboard]");
    return true;
}

void DashboardScreen::keyPressEvent(QKeyEvent* event) {
    if (_handleKeyboardShortcut(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace vantrel
