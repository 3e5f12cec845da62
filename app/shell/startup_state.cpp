/*
 * Reads the loosely typed state the watchdog kept and decides what the home screen says after a
 * restart and where the window opens. The helper number gives both readers one strict rule for
 * numeric entries, so a missing or mistyped value becomes an absent one. Nothing is kept between
 * calls; the functions work from their arguments alone.
 */
#include "app/shell/startup_state.h"

#include "app/common/boost_tab_ids.h"

namespace vantrel {

namespace {

std::optional<int> number(const StartupState& state, const char* key) {
    const auto it = state.constFind(QLatin1String(key));
    if (it == state.constEnd()) return std::nullopt;
    bool ok = false;
    const double value = it->toDouble(&ok);
    // Booleans and texts convert too; only real numbers count.
    const int type = it->metaType().id();
    const bool numeric = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double ||
                         type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Long ||
                         type == QMetaType::ULong || type == QMetaType::Float;
    if (!ok || !numeric) return std::nullopt;
    return static_cast<int>(value);  // truncated toward zero, like the watchdog's own integers
}

}  // namespace

RecoveryNotice buildRecoveryNotice(const StartupState& state, std::optional<RestartCause> hostCause,
                                   const std::optional<QString>& pendingDriverMessage) {
    RecoveryNotice notice;
    // Set before the cause is known, because the driver message below returns early and must keep
    // the tab. A missing tab number falls back to the overview.
    if (state.value(QStringLiteral("page")).toString() == QLatin1String("boost"))
        notice.boostTab = number(state, "tab").value_or(kOverviewTab);
    if (pendingDriverMessage && !pendingDriverMessage->trimmed().isEmpty()) {
        notice.cause = RestartCause::DriverInstall;
        notice.text = *pendingDriverMessage;
        return notice;
    }
    // A host cause replaces the state's word completely; the word is then not even read.
    notice.cause =
        hostCause ? *hostCause : restartCauseFromWord(state.value(QStringLiteral("restart")).toString());
    switch (notice.cause) {
        case RestartCause::None:
            notice.boostTab.reset();  // nothing happened: the home screen starts as usual
            break;
        case RestartCause::Crash:
            notice.text = QStringLiteral("Vantrel a été redémarré après un arrêt inattendu.");
            break;
        case RestartCause::Hang:
            notice.text = QStringLiteral("Vantrel a été redémarré après un blocage.");
            break;
        case RestartCause::GraphicsReset:
            notice.text = QStringLiteral("Interface restaurée après un reset du GPU.");
            break;
        case RestartCause::DriverInstall:
            notice.text = QStringLiteral("Driver GPU installé — interface restaurée automatiquement.");
            break;
    }
    return notice;
}

RestoredRectangle restoredRectangle(const StartupState& state, const QList<QRect>& screenGeometries) {
    RestoredRectangle result;
    if (state.isEmpty()) return result;
    const std::optional<int> x = number(state, "winX");
    // Only -1 in winX stands for no position, so another negative value, such as -1800 on a screen
    // to the left, goes through.
    if (!x || *x == -1) return result;
    const std::optional<int> y = number(state, "winY");
    const std::optional<int> w = number(state, "winW");
    const std::optional<int> h = number(state, "winH");
    if (!y || !w || !h) {
        QStringList missing;
        if (!y) missing << QStringLiteral("winY");
        if (!w) missing << QStringLiteral("winW");
        if (!h) missing << QStringLiteral("winH");
        result.error =
            QStringLiteral("Start-up state has winX but lacks %1").arg(missing.join(QStringLiteral(", ")));
        return result;
    }
    const QRect rect(*x, *y, *w, *h);
    // A width or height of zero or less gives no rectangle and, unlike a missing number, no error.
    if (rect.isEmpty()) return result;
    for (const QRect& screen : screenGeometries) {
        // An overlap of one pixel is enough, and the rectangle is returned as stored, neither
        // moved nor clipped.
        if (screen.intersects(rect)) {
            result.rect = rect;
            break;
        }
    }
    return result;
}

QRect defaultWindowRect(const QRect& screenArea) {
    QRect rect(0, 0, kDefaultWindowWidth, kDefaultWindowHeight);
    // On a 1920 x 1080 area at the origin the 1100 x 720 window lands at 410, 180; without a valid
    // area it stays at 0, 0.
    if (screenArea.isValid()) rect.moveCenter(screenArea.center());
    return rect;
}

}  // namespace vantrel
