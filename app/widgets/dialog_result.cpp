/*
 * Turns the end of a dialog into one awaited value: closing and destruction both feed `outcome`,
 * whose signal resumes the waiting coroutine.
 */
#include "app/widgets/dialog_result.h"

#include <QCoroSignal>
#include <QDialog>
#include <QPointer>

namespace vantrel {

namespace {

class DialogOutcome : public QObject {
    Q_OBJECT
public:
    void end(int code) {
        // Both signals can arrive for one dialog; the first code stands.
        if (_ended) return;
        _ended = true;
        emit ended(code);
    }
signals:
    void ended(int code);

private:
    bool _ended = false;
};

}  // namespace

QCoro::Task<int> dialogResult(QDialog* dialog) {
    if (!dialog) co_return QDialog::Rejected;
    DialogOutcome outcome;
    QObject::connect(dialog, &QDialog::finished, &outcome, &DialogOutcome::end);
    QObject::connect(dialog, &QObject::destroyed, &outcome, [&outcome] { outcome.end(QDialog::Rejected); });
    co_return co_await qCoro(&outcome, &DialogOutcome::ended);
}

}  // namespace vantrel

#include "dialog_result.moc"
