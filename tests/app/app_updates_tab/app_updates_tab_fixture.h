#pragma once

#include "app/screens/boost/tabs/app_updates/app_update_rows.h"
#include "app/screens/boost/tabs/app_updates/app_updates_module.h"
#include "app/screens/boost/tabs/app_updates/app_updates_tab.h"
#include "app/widgets/view_parts.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/shown_widgets.h"
#include "tests/support/snack_recorder.h"

#include <QCoroSignal>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <optional>
#include <stdexcept>

namespace vantrel::testing {

// Answers for the updates tab. Each kind of call answers at once unless the test holds it; a held call
// waits until the test opens that kind's gate (one opening ends the calls waiting then).
class FakeAppUpdates {
public:
    bool available = true;
    bool availabilityFails = false;
    QList<AppUpdateInfo> offered;
    bool listingFails = false;
    bool holdListing = false;
    Gate listingGate;
    int availabilityCalls = 0;
    int listingCalls = 0;

    // By id: true installs, false fails, absent installs; ids in `throwing` raise.
    QHash<QString, bool> installResults;
    QSet<QString> throwing;
    bool holdInstalls = false;
    Gate installGate;
    QStringList installed;  // every id asked for, in order

    QHash<QString, QString> icons;
    bool iconsFail = false;
    QList<QList<AppUpdateInfo>> iconCalls;

    boosttabs::AppUpdateServices services() {
        boosttabs::AppUpdateServices s;
        s.isWingetAvailable = [this] { return availability(); };
        s.getWingetUpdates = [this] { return listing(); };
        s.installWingetUpdate = [this](QString id) { return install(std::move(id)); };
        s.getUpdateIcons = [this](QList<AppUpdateInfo> updates) { return lookUpIcons(std::move(updates)); };
        return s;
    }

private:
    struct Failure : std::runtime_error {
        Failure() : std::runtime_error("winget call failed (fake)") {}
    };
    QCoro::Task<bool> availability() {
        ++availabilityCalls;
        if (availabilityFails) throw Failure();
        co_return available;
    }
    QCoro::Task<QList<AppUpdateInfo>> listing() {
        ++listingCalls;
        if (holdListing) co_await qCoro(&listingGate, &Gate::opened);
        if (listingFails) throw Failure();
        QList<AppUpdateInfo> copy = offered;
        co_return copy;
    }
    QCoro::Task<bool> install(QString id) {
        installed << id;
        if (holdInstalls) co_await qCoro(&installGate, &Gate::opened);
        if (throwing.contains(id)) throw Failure();
        co_return installResults.value(id, true);
    }
    QCoro::Task<QHash<QString, QString>> lookUpIcons(QList<AppUpdateInfo> updates) {
        iconCalls << updates;
        if (iconsFail) throw Failure();
        QHash<QString, QString> copy = icons;
        co_return copy;
    }
};

inline AppUpdateInfo updateOf(const char* name, const char* id, const char* current = "1.0",
                              const char* available = "2.0") {
    return {QString::fromUtf8(name), QString::fromUtf8(id), QString::fromUtf8(current),
            QString::fromUtf8(available)};
}

// A boost screen, shown, with the updates module over the fake.
class AppUpdatesTabTest : public BoostScreenTest {
protected:
    FakeAppUpdates updates;

    void openUpdates() {
        tabModules = {boosttabs::makeOverviewModule,
                      [this](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                          return std::make_unique<boosttabs::AppUpdatesModule>(c, updates.services());
                      }};
        open();
        screen->resize(1100, 720);
        screen->show();
        showUpdates();
    }
    void showUpdates() {
        await(screen->_selectTab(kAppUpdatesTab));
        settle();
    }

    boosttabs::AppUpdatesModule* module() const { return screen->findChild<boosttabs::AppUpdatesModule*>(); }
    QWidget* view() const { return screen ? screen->findChild<boosttabs::AppUpdatesTab*>() : nullptr; }

    // The widget of that name in the current view; parts it replaced (hidden, deleted later) do not count.
    QWidget* find(const QString& name) const { return shownChild(view(), name); }
    QList<QWidget*> findAll(const QString& name) const { return shownChildren(view(), name); }
    QString text(const QString& name) const { return labelText(find(name)); }
    // The label texts inside a widget, in order.
    static QStringList textsOf(QWidget* widget) { return labelTextsIn(widget); }
    static QString textIn(QWidget* root, const QString& name) {
        auto* label = root ? root->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    // A hover button's label and whether it takes clicks.
    QString buttonLabel(const QString& name) const {
        QWidget* button = find(name);
        return button ? button->accessibleName() : QStringLiteral("<none>");
    }
    bool enabled(const QString& name) const {
        QWidget* button = find(name);
        return button && button->isEnabled();
    }
    void click(QWidget* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    void click(const QString& name) { click(find(name)); }
    boosttabs::AppUpdateRows* rowList() const {
        return qobject_cast<boosttabs::AppUpdateRows*>(find(QStringLiteral("appUpdatesRows")));
    }
    // The ids of the rows shown, in order.
    QStringList rowIds() const {
        QStringList out;
        if (auto* list = rowList()) {
            for (int i = 0; i < list->count(); ++i)
                out << list->item(i)->data(boosttabs::AppUpdateRows::IdRole).toString();
        }
        return out;
    }
    QVariant rowData(const QString& id, int role) const {
        auto* list = rowList();
        QListWidgetItem* item = list ? list->itemOf(id) : nullptr;
        return item ? item->data(role) : QVariant();
    }
    bool rowSelected(const QString& id) const {
        return rowData(id, boosttabs::AppUpdateRows::SelectedRole).toBool();
    }
    void clickRow(const QString& id) {
        auto* list = rowList();
        ASSERT_NE(list, nullptr);
        QListWidgetItem* item = list->itemOf(id);
        ASSERT_NE(item, nullptr);
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        settle();
    }
    // The snack the messages asked so far end with (those before it had their turn), or the empty text.
    QString snack() const { return lastSnack(screen.get()); }
    // The queue rows of the progress view: "<id>:<state>" in order.
    QStringList queueStates() const {
        QStringList out;
        auto* queue = qobject_cast<boosttabs::AppUpdateQueueRows*>(find(QStringLiteral("appUpdatesQueue")));
        if (!queue) return out;
        for (int i = 0; i < queue->count(); ++i) {
            QListWidgetItem* item = queue->item(i);
            out << item->data(boosttabs::AppUpdateQueueRows::IdRole).toString() + QLatin1Char(':') +
                       item->data(boosttabs::AppUpdateQueueRows::StateRole).toString();
        }
        return out;
    }
    // The line under the name of each queue row that has one.
    QStringList queueNotes() const {
        QStringList out;
        auto* queue = qobject_cast<boosttabs::AppUpdateQueueRows*>(find(QStringLiteral("appUpdatesQueue")));
        for (int i = 0; queue && i < queue->count(); ++i) {
            const QString note = queue->item(i)->data(boosttabs::AppUpdateQueueRows::NoteRole).toString();
            if (!note.isEmpty()) out << note;
        }
        return out;
    }
};

}  // namespace vantrel::testing
