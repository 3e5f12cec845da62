#pragma once

#include "app/screens/boost/tabs/troubleshoot/hover_tile.h"
#include "app/screens/boost/tabs/troubleshoot/troubleshoot_tab.h"
#include "tests/support/boost_fakes.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::testing {

// Stands in for the troubleshooter: answers what the test sets, logs every call, and holds a call
// until its gate opens when the test asks for it.
class FakeTroubleshooter {
public:
    QStringList log;
    QList<DiagnoseResult> diagnoses;  // given in turn; the last one is repeated
    QString fixMessage = QStringLiteral("Services Xbox réactivés et démarrés.");
    bool holdDiagnose = false;
    bool holdFix = false;
    Gate diagnoseGate;
    Gate fixGate;
    int answered = 0;  // diagnoses that returned to their caller

    TroubleshootServices services() {
        return {[this](QString id) { return diagnose(std::move(id)); },
                [this](QString id, DiagnoseResult d) { return fix(std::move(id), std::move(d)); }};
    }

private:
    QCoro::Task<DiagnoseResult> diagnose(QString id) {
        log << QStringLiteral("diagnose ") + id;
        DiagnoseResult r = diagnoses.size() > 1 ? diagnoses.takeFirst() : diagnoses.value(0);
        if (holdDiagnose) co_await qCoro(&diagnoseGate, &Gate::opened);
        ++answered;
        co_return r;
    }
    QCoro::Task<QString> fix(QString id, DiagnoseResult d) {
        log << QStringLiteral("fix %1 %2").arg(id, d.summary);
        QString message = fixMessage;
        if (holdFix) co_await qCoro(&fixGate, &Gate::opened);
        co_return message;
    }
};

// A diagnosis as the troubleshooter would give it.
inline DiagnoseResult findings(bool hasProblem, QString summary, QList<ServiceCheckResult> services = {},
                               QStringList details = {}) {
    DiagnoseResult r;
    r.hasProblem = hasProblem;
    r.summary = std::move(summary);
    r.services = std::move(services);
    r.details = std::move(details);
    return r;
}

class TroubleshootTabTest : public ::testing::Test {
protected:
    FakeTroubleshooter service;
    std::unique_ptr<TroubleshootTab> tab;
    QColor accent{0x6B, 0x4F, 0xBB};

    void SetUp() override {
        tab = std::make_unique<TroubleshootTab>(accent, nullptr, service.services());
        tab->resize(900, 640);
        tab->show();
    }
    void TearDown() override { tab.reset(); }

    // Lets the views replaced by a rebuild go.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return tab->findChild<T*>(name);
    }
    bool shown(const QString& name) const {
        QWidget* w = find(name);
        return w && w->isVisibleTo(tab.get());
    }
    QString text(const QString& name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    // A real click on the named tile or button.
    void click(const QString& name) {
        QWidget* target = find(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    void open(const QString& problemId) { click(QStringLiteral("problemRow_") + problemId); }
};

}  // namespace vantrel::testing
