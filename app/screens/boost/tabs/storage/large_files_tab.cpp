/*
 * Shows the large-file search as two replaceable parts under a fixed header: the row of controls,
 * and a body that holds a message, the live progress or the results. The tab keeps no search state
 * of its own: clicks go to StorageModule, which emits changed, and refresh() then reads the module
 * again. One key string per part decides whether that part is rebuilt or left standing, so a
 * progress report only rewrites two labels. The click handlers and the tab hold the module by
 * reference, so it must outlive them.
 */
#include "app/screens/boost/tabs/storage/large_files_tab.h"

#include "app/common/async.h"
#include "app/common/display_path.h"
#include "app/common/number_text.h"
#include "app/screens/boost/tabs/storage/storage_module.h"
#include "app/widgets/icons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <iterator>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

constexpr const char* kLargeFilesTag = "[BoostLargeFiles]";
const QColor kAmber(0xF5, 0xA6, 0x23);

QWidget* resultRow(StorageModule& module, const LargeFileInfo& file, QWidget* parent) {
    // The handler keeps its own copy of the file. A new scan clears the module's list, and a
    // reference into it would dangle while this row is still waiting to be deleted.
    auto* row = new HoverRow([&module, file] { module.openLargeFile(file); }, 10, parent);
    row->setObjectName(QStringLiteral("largeFileRow"));
    row->setAccessibleName(displayPath(file.path));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 9, 14, 9);
    layout->setSpacing(12);
    layout->addWidget(namedIconLabel(QStringLiteral("file"), kAmber, 18, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ElidedLabel(file.name(), 12.5, palette::kText, QFont::Bold, Qt::ElideRight, row);
    name->setObjectName(QStringLiteral("largeFileName"));
    // Elided in the middle, so a long path keeps both its start and the file name at its end.
    auto* path =
        new ElidedLabel(displayPath(file.path), 10.5, palette::kDimText, QFont::Normal, Qt::ElideMiddle, row);
    path->setObjectName(QStringLiteral("largeFilePath"));
    texts->addWidget(name);
    texts->addWidget(path);
    layout->addLayout(texts, 1);
    auto* size = makeLabel(file.sizeFormatted(), 12.5, kAmber, QFont::Bold, row);
    size->setObjectName(QStringLiteral("largeFileSize"));
    layout->addWidget(size);
    return row;
}

// The folder field: the folder icon and the path on one line; it lightens under the pointer.
QWidget* folderField(StorageModule& module, QWidget* parent) {
    // Stays clickable while a scan runs. _scanLargeFiles copied the folder when it started, so a
    // new choice counts only from the next scan.
    auto* field =
        new HoverRow([&module] { fireAndForget(module._pickScanDirectory(), kLargeFilesTag); }, 8, parent);
    field->setObjectName(QStringLiteral("largeFileFolderField"));
    field->setToolTip(QStringLiteral("Choisir le dossier à analyser"));
    auto* layout = new QHBoxLayout(field);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(8);
    layout->addWidget(namedIconLabel(QStringLiteral("folder"), kAmber, 15, field));
    auto* path = new ElidedLabel(displayPath(module.largeFileScanDir()), 12, palette::kText, QFont::Normal,
                                 Qt::ElideMiddle, field);
    path->setObjectName(QStringLiteral("largeFileFolder"));
    layout->addWidget(path, 1);
    return field;
}

// A minimum as the selector offers it: whole gigabytes in Go, anything else in Mo ("500 Mo", "2 Go").
QString minimumSizeText(int megabytes) {
    // 2048 gives "2 Go", while 1536 leaves a remainder of 512 and stays "1536 Mo", so no rounded
    // figure is shown. customSizePreset splits by the same test, which keeps the dialog's unit in
    // step with the texts here.
    if (megabytes >= 1024 && megabytes % 1024 == 0) return withUnit(QString::number(megabytes / 1024), u"Go");
    return withUnit(QString::number(megabytes), u"Mo");
}

QComboBox* minimumSelector(StorageModule& module, QWidget* parent) {
    auto* selector = new QComboBox(parent);
    selector->setObjectName(QStringLiteral("largeFileMinSelector"));
    selector->setFont(uiFont(12));
    selector->setCursor(Qt::PointingHandCursor);
    selector->setStyleSheet(QStringLiteral(
        "QComboBox { background: rgba(255,255,255,10); color: white; border: 1px solid rgba(255,255,255,24);"
        " border-radius: 8px; padding: 6px 10px; }"
        "QComboBox:hover { background: rgba(255,255,255,18); }"
        "QComboBox QAbstractItemView { background: #1B1E27; color: white; selection-background-color: "
        "rgba(245,166,35,80); }"));
    // The item data carries the size in MB, so the handler below needs neither the label nor the
    // position.
    for (const int choice : kLargeFileSizeChoices)
        selector->addItem(QStringLiteral("≥ ") + minimumSizeText(choice), choice);
    // -1 can't be a size: the handler's test for a value above 0 sends this entry to the dialog
    // instead.
    selector->addItem(QStringLiteral("Personnalisé…"), -1);
    // A custom minimum is not among the choices, so std::find returns the end and the distance
    // equals the number of choices, which is the index of the entry added last. With three choices
    // of 100, 500 and 1024, a minimum of 700 would give index 3, "Personnalisé…". New entries must
    // therefore not go after that one.
    const int* choice = std::find(std::begin(kLargeFileSizeChoices), std::end(kLargeFileSizeChoices),
                                  module.largeFileMinMb());
    selector->setCurrentIndex(int(choice - std::begin(kLargeFileSizeChoices)));
    // Qt emits activated only for the user's own pick, not for setCurrentIndex, and also when the
    // current entry is picked again. That lets "Personnalisé…" reopen the dialog while a custom
    // size is already set.
    QObject::connect(selector, &QComboBox::activated, selector, [&module, selector](int index) {
        const int size = selector->itemData(index).toInt();
        if (size > 0) {
            module.setLargeFileMinMb(size);
        } else {
            fireAndForget(module._pickCustomLargeFileSize(), kLargeFilesTag);
        }
    });
    return selector;
}

}  // namespace

// The header takes index 0 of the column, and refresh() counts on that when it inserts the
// controls at index 1. The first refresh() is called directly because the tab must show the
// module's present state without waiting for a signal.
LargeFilesTab::LargeFilesTab(StorageModule& module, QWidget* parent) : QWidget(parent), _module(module) {
    setObjectName(QStringLiteral("largeFilesTab"));
    _column = tabColumn(this, {.top = 20, .bottom = 20, .spacing = 16});
    _column->addWidget(
        _tabHeader(QStringLiteral("Gros fichiers"),
                   QStringLiteral("Repère les fichiers volumineux qui occupent le plus d'espace."),
                   namedIcon(QStringLiteral("pie_chart"), kAmber), kAmber, this));
    refresh();
    connect(&_module, &StorageModule::changed, this, &LargeFilesTab::refresh);
}

// Compares the module's state with the key of each part and rebuilds a part only when its key
// differs or its widget is gone. The controls come before the body, which on the first run also
// gives them their order in the column.
void LargeFilesTab::refresh() {
    // Holds what the controls display: any other value shown there must join the key, or it would
    // go stale. The folder is filled in last because chained arg() calls search the text again,
    // and a path containing something like "%2" would otherwise take the place of a later value.
    const QString controlsKey = QStringLiteral("%1|%2|%3")
                                    .arg(_module.largeFileScanning())
                                    .arg(_module.largeFileMinMb())
                                    .arg(_module.largeFileScanDir());
    if (controlsKey != _controlsKey || !_controlsView) {
        _controlsKey = controlsKey;
        QWidget* fresh = _controls();
        if (_controlsView) {
            _column->replaceWidget(_controlsView, fresh);
            // This can run inside a signal of the very row being replaced: picking a size calls
            // setLargeFileMinMb, which emits changed and gets here before the selector's handler
            // has returned. The old row is therefore only hidden now and deleted later from the
            // event loop.
            _controlsView->hide();
            _controlsView->deleteLater();
        } else {
            _column->insertWidget(1, fresh);
        }
        _controlsView = fresh;
    }
    // The key takes one of three forms. "scanning" stays the same through a whole scan, which
    // keeps the spinner and the bar alive between progress reports. "empty:" adds how the last
    // scan ended, and "list:" adds a version number, so two lists are told apart without comparing
    // their files. _scanLargeFiles emits changed with the flag set before it waits, so a repeated
    // scan passes through "scanning" and gets a new body even if it ends like the one before.
    const QString bodyKey = _module.largeFileScanning() ? QStringLiteral("scanning")
                            : _module.largeFiles().isEmpty()
                                ? QStringLiteral("empty:%1").arg(int(_module.largeFileScanEnd()))
                                : QStringLiteral("list:%1").arg(_module.largeFilesVersion());
    if (bodyKey != _bodyKey || !_bodyView) {
        _bodyKey = bodyKey;
        QWidget* fresh = _body();
        if (_bodyView) {
            _column->replaceWidget(_bodyView, fresh);
            _bodyView->hide();
            _bodyView->deleteLater();
        } else {
            _column->addWidget(fresh, 1);
        }
        _bodyView = fresh;
    }
    // These labels are created by _scanningBody() without text, so they are filled after the body
    // step, in the same pass. Once that body is deleted the QPointers are null and this does
    // nothing.
    if (_scannedLabel)
        _scannedLabel->setText(QString::number(_module.largeFileScannedCount()) +
                               QStringLiteral(" fichiers analysés"));
    if (_foundLabel)
        _foundLabel->setText(QString::number(_module.largeFileFoundCount()) +
                             QStringLiteral(" gros fichiers trouvés"));
}

// Builds the row from the state of this moment and updates nothing afterwards; a change of the
// scanning flag, the minimum or the folder makes refresh() build another.
QWidget* LargeFilesTab::_controls() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("largeFileControls"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(folderField(_module, row), 1);
    layout->addWidget(minimumSelector(_module, row));
    const bool scanning = _module.largeFileScanning();
    // Lets the handlers capture the module itself rather than this tab. The capture refers to the
    // module, not to the local name, so it stays valid after the method returns.
    StorageModule& module = _module;
    // During a scan the button keeps its place but is dimmed, disabled and given an empty action.
    // _scanLargeFiles also returns at once when a scan is running, so the rule does not depend on
    // the button alone.
    QWidget* scan =
        _hoverBtn({scanning ? withAlphaScaled(kAmber, 0.25) : kAmber,
                   scanning ? withAlphaScaled(palette::kText, 0.5) : palette::kBoostPage,
                   scanning ? withAlphaScaled(kAmber, 0.25) : kAmber.lighter(115),
                   namedIcon(QStringLiteral("analyse"), palette::kText), QStringLiteral("Scanner"),
                   scanning ? std::function<void()>() : std::function<void()>([&module] {
                       fireAndForget(module._scanLargeFiles(), kLargeFilesTag);
                   }),
                   QStringLiteral("Lancer le scan des gros fichiers")},
                  row);
    scan->setObjectName(QStringLiteral("largeFileScanButton"));
    scan->setEnabled(!scanning);
    layout->addWidget(scan);
    if (scanning) {
        QWidget* cancel = _hoverBtn(
            {withAlphaScaled(palette::kText, 0.06), palette::kText, withAlphaScaled(palette::kText, 0.12),
             namedIcon(QStringLiteral("stop"), palette::kText), QStringLiteral("Annuler"),
             [&module] { fireAndForget(module._cancelLargeFileScan(), kLargeFilesTag); },
             QStringLiteral("Annuler le scan")},
            row);
        cancel->setObjectName(QStringLiteral("largeFileCancelButton"));
        layout->addWidget(cancel);
    }
    return row;
}

QString LargeFilesTab::unreadText() const {
    // With 3 folders and the reason "Accès refusé" this gives "3 dossier(s) n'ont pas pu être lus
    // (Accès refusé)."; with a blank reason the brackets are left out. _body() and _results() both
    // add it to a sentence of their own.
    QString text = QString::number(_module.largeFileUnreadFolders()) +
                   QStringLiteral(" dossier(s) n'ont pas pu être lus");
    const QString why = _module.largeFileUnreadWhy().trimmed();
    if (!why.isEmpty()) text += QStringLiteral(" (") + why + QLatin1Char(')');
    return text + QLatin1Char('.');
}

QWidget* LargeFilesTab::_body() {
    if (_module.largeFileScanning()) return _scanningBody();
    if (_module.largeFiles().isEmpty()) {
        // Before any scan there is no result to speak of; after one, the empty list is a finding; a
        // scan that failed found nothing it can vouch for.
        QString said = QStringLiteral(
            "Choisissez un dossier et une taille minimale, puis lancez «\u00A0Scanner\u00A0».");
        QColor tone = palette::kDimText;
        // There is no default branch: an end value added without a case here would show the hint
        // to choose a folder, as if no scan had run.
        switch (_module.largeFileScanEnd()) {
            case StorageModule::LargeFileScanEnd::NotYet:
                break;
            case StorageModule::LargeFileScanEnd::Done:
                // Names the minimum the scan was run with, since the selector may have been moved
                // after it finished.
                said = QStringLiteral("Aucun fichier de ") +
                       minimumSizeText(_module.largeFileScannedMinMb()) +
                       QStringLiteral(" ou plus dans ce dossier.");
                break;
            case StorageModule::LargeFileScanEnd::Interrupted:
                said = QStringLiteral(
                    "Recherche interrompue avant la fin : aucun fichier trouvé jusque-là, le dossier n'a pas "
                    "été entièrement parcouru.");
                tone = palette::kToneDanger;
                break;
            case StorageModule::LargeFileScanEnd::Cancelled:
                said = QStringLiteral("Scan annulé avant d'avoir trouvé un fichier.");
                break;
            case StorageModule::LargeFileScanEnd::Failed:
                said = QStringLiteral("Scan impossible : le dossier n'a pas pu être parcouru.");
                tone = palette::kToneDanger;
                break;
            case StorageModule::LargeFileScanEnd::PartlyRead:
                said = QStringLiteral("Aucun fichier de ") +
                       minimumSizeText(_module.largeFileScannedMinMb()) +
                       QStringLiteral(" ou plus dans les dossiers lus. ") + unreadText();
                // Caution rather than danger: the folders that could be read did give an answer,
                // and the text limits itself to those.
                tone = palette::kToneCaution;
                break;
        }
        auto* empty = makeLabel(said, 13, tone, QFont::Normal, this);
        empty->setWordWrap(true);
        empty->setObjectName(QStringLiteral("largeFileEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        return empty;
    }
    return _results();
}

QWidget* LargeFilesTab::_scanningBody() {
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("largeFileScanning"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* status = new QHBoxLayout;
    status->setSpacing(10);
    status->addWidget(new Spinner(body, 16, kAmber));
    status->addWidget(
        makeLabel(QStringLiteral("Scan en cours..."), 13, palette::kText, QFont::DemiBold, body));
    status->addStretch(1);
    column->addLayout(status);

    auto* card = new QFrame(body);
    card->setObjectName(QStringLiteral("largeFileProgressCard"));
    // The selector names this one card because QLabel derives from QFrame: a plain QFrame rule
    // would draw the same border and background around the labels inside.
    card->setStyleSheet(QStringLiteral("QFrame#largeFileProgressCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 12px; }")
                            .arg(cssColor(palette::kCard), cssColor(palette::kHairline)));
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(16, 14, 16, 14);
    inside->setSpacing(12);
    // No fraction is given, because a progress report carries only the files scanned and found so
    // far, with no total to measure them against.
    inside->addWidget(new ThinBar(std::nullopt, kAmber, 4, card));
    auto* counts = new QHBoxLayout;
    counts->setSpacing(8);
    counts->addWidget(namedIconLabel(QStringLiteral("folder"), palette::kDimText, 15, card));
    // Both count labels are kept as members so that refresh() can rewrite them in place; it gives
    // them their first text right after this body is built.
    _scannedLabel = makeLabel(QString(), 12, palette::kDimText, QFont::Normal, card);
    _scannedLabel->setObjectName(QStringLiteral("largeFileScannedCount"));
    counts->addWidget(_scannedLabel);
    counts->addStretch(1);
    counts->addWidget(namedIconLabel(QStringLiteral("file"), kAmber, 15, card));
    _foundLabel = makeLabel(QString(), 12, kAmber, QFont::DemiBold, card);
    _foundLabel->setObjectName(QStringLiteral("largeFileFoundCount"));
    counts->addWidget(_foundLabel);
    inside->addLayout(counts);
    column->addWidget(card);
    column->addStretch(1);
    return body;
}

// Puts a banner above the list when the scan was interrupted, cancelled or partly read. For the
// other ends the text stays empty and the list is returned alone, without a wrapper.
QWidget* LargeFilesTab::_results() {
    // A list from a scan that stopped is what it saw, never the folder's largest files: said above it.
    QString partial;
    if (_module.largeFileScanEnd() == StorageModule::LargeFileScanEnd::Interrupted) {
        partial = QStringLiteral(
            "Recherche interrompue : liste incomplète, seuls les fichiers trouvés avant l'arrêt sont "
            "affichés.");
    } else if (_module.largeFileScanEnd() == StorageModule::LargeFileScanEnd::Cancelled) {
        partial = QStringLiteral(
            "Scan annulé : liste incomplète, seuls les fichiers trouvés avant l'annulation sont affichés.");
    } else if (_module.largeFileScanEnd() == StorageModule::LargeFileScanEnd::PartlyRead) {
        partial = QStringLiteral("Liste incomplète : ") + unreadText();
    }
    QWidget* list = _resultList();
    if (partial.isEmpty()) return list;
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("largeFilePartialResults"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Only an interrupted search is shown as danger; a cancelled or partly read one gets the
    // caution tone.
    const QColor tone = _module.largeFileScanEnd() == StorageModule::LargeFileScanEnd::Interrupted
                            ? palette::kToneDanger
                            : palette::kToneCaution;
    QWidget* banner = _infoBanner(partial, tone, body);
    banner->setObjectName(QStringLiteral("largeFileIncomplete"));
    column->addWidget(banner);
    // The list was created with the tab as its parent; adding it here moves it under the wrapper,
    // so both are deleted together. The stretch gives it the height the banner leaves.
    column->addWidget(list, 1);
    return body;
}

QWidget* LargeFilesTab::_resultList() {
    auto* scroll = new QScrollArea(this);
    setUpTabScroll(scroll, QStringLiteral("largeFileResults"), QStringLiteral("largeFileViewport"),
                   QStringLiteral("largeFileList"));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("largeFileList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(6);
    // One row widget is built per file, all at once, so the cost of a rebuild grows with the list.
    // The version in the body key keeps that to one build per new list.
    for (const LargeFileInfo& file : _module.largeFiles()) column->addWidget(resultRow(_module, file, list));
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows.
    column->addStretch(1);
    // The list was made without a parent; from here the scroll area owns it.
    scroll->setWidget(list);
    return scroll;
}

}  // namespace vantrel::boosttabs
