#pragma once

#include "app/common/restart_notice.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace vantrel {

// The root view: the dark theme around the home screen. The start-up sequence hands it the recovery
// notice (empty: none), which the home screen shows once.
class VantrelApp : public QWidget {
    Q_OBJECT
public:
    // Builds the home screen for the recovery notice. Until the real home screen is plugged in, an
    // empty home page stands in.
    using HomeFactory = std::function<QWidget*(const RecoveryNotice& recovery, QWidget* parent)>;

    explicit VantrelApp(RecoveryNotice recovery, HomeFactory homeFactory = {}, QWidget* parent = nullptr);

    QString recoveryMessage() const { return _recovery.text; }
    const RecoveryNotice& recoveryNotice() const { return _recovery; }
    QColor accentColor() const { return _accent; }
    QWidget* home() const { return _home; }

    // Follows the state object's accent; the change fades over 200 ms.
    void setAccentColor(const QColor& accent);

    static QWidget* createPlaceholderHome(const QString& recoveryMessage, QWidget* parent);

private:
    void applyTheme(const QColor& accent);

    RecoveryNotice _recovery;
    QColor _accent;
    QColor _shownAccent;
    QPointer<QWidget> _home;
    QVariantAnimation* _accentAnimation = nullptr;
};

}  // namespace vantrel
