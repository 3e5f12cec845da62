#include "tests/support/fake_child_process.h"

#include "tests/support/script_log.h"

#include "app/platform/process_launcher.h"

#include <QFileInfo>
#include <QTimer>

namespace vantrel::testing {

void FakeChild::kill() {
    if (killed || ended) return;
    killed = true;
    QTimer::singleShot(0, this, [this] { end(-1); });
}

void FakeChild::end(int exitCode) {
    if (ended) return;
    ended = true;
    emit standardOutputClosed();
    emit finished(exitCode);
}

FakeChildStarter::FakeChildStarter() {
    ChildProcessStarter::install(this);
}

FakeChildStarter::~FakeChildStarter() {
    ChildProcessStarter::install(nullptr);
}

QCoro::Task<std::shared_ptr<ChildProcess>> FakeChildStarter::start(QString program, QStringList arguments,
                                                                   ChildOutput output) {
    // Streamed runs (a search that reports as it goes) hand their script over here, not to the launcher:
    // the syntax check reads those too.
    const QString base = QFileInfo(program).completeBaseName().toLower();
    if (base == QLatin1String("powershell") || base == QLatin1String("pwsh"))
        scriptlog::recordCall(program, arguments);
    if (failStart) throw ProcessStartError(program, QStringLiteral("refused (fake)"));
    auto child = std::make_shared<FakeChild>();
    starts.push_back({program, arguments, output, child});
    if (behaviour) {
        FakeChild* raw = child.get();
        QTimer::singleShot(0, raw, [this, raw] { behaviour(*raw); });
    }
    co_return child;
}

QString FakeChildStarter::scriptOf(const Start& start) {
    const qsizetype at = start.arguments.indexOf(QStringLiteral("-EncodedCommand"));
    if (at < 0 || at + 1 >= start.arguments.size()) return {};
    const QByteArray bytes = QByteArray::fromBase64(start.arguments[at + 1].toLatin1());
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

}  // namespace vantrel::testing
