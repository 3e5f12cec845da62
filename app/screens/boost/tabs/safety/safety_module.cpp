/*
 * Holds the state behind the analysis and backups tabs and runs their actions as coroutines. A tab
 * calls an action, which updates the state, emits changed() so that views can follow, awaits a
 * service callback and then reports through the host. Creating, deleting and the automatic first
 * backup all end in _refreshBackups(), which is where the list is replaced. The module can be
 * destroyed while an action is suspended, so a QPointer to it is tested after an await before
 * members are touched again. The free functions at the end build the French sentences from what a
 * backup entry says it saved.
 */
#include "app/screens/boost/tabs/safety/safety_module.h"

#include "app/common/async.h"
#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/boost_screen_environment.h"
#include "app/screens/boost/tabs/safety/analyse_tab.h"
#include "app/screens/boost/tabs/safety/backups_tab.h"
#include "app/screens/boost/tabs/safety/first_launch_backup.h"
#include "app/services/boost_backup_service.h"
#include "app/services/conflict_detection_service.h"
#include "app/widgets/view_parts.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace vantrel::boosttabs {

namespace {

const char* const kModuleTag = "[BoostScreen]";

const QString kManualLabel = QStringLiteral("Sauvegarde manuelle");
const QString kFirstLaunchLabel = QStringLiteral("Sauvegarde initiale (avant tout boost)");
const QString kFirstLaunchNote = QStringLiteral("Créée automatiquement au premier lancement du Mode Boost.");

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Reads createdAt as time since the Unix epoch, which is what fromMSecsSinceEpoch() expects, and
// drops anything finer than a millisecond.
QString shownDate(const BoostBackupEntry& entry) {
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(entry.createdAt.time_since_epoch()).count();
    return boostview::_fmtDate(QDateTime::fromMSecsSinceEpoch(ms));
}

}  // namespace

// Binds the callbacks to the real services. The module reaches backups and scans through these
// callbacks alone, so another set can be passed to its constructor. Backup arguments are taken by
// value and moved on, so a call does not depend on the caller's objects.
SafetyServices SafetyServices::live() {
    SafetyServices s;
    s.createBackup = [](QString label, QString note) {
        return BoostBackupService::createBackup(std::move(label), std::move(note));
    };
    s.listBackups = [] { return BoostBackupService::listBackups(); };
    s.restoreBackup = [](BoostBackupEntry entry) {
        return BoostBackupService::restoreBackupReport(std::move(entry));
    };
    s.deleteBackup = [](BoostBackupEntry entry) {
        return BoostBackupService::deleteBackup(std::move(entry));
    };
    s.scan = [] { return ConflictDetectionService().scan(); };
    s.quickCheck = [] { return ConflictDetectionService().quickCheck(); };
    return s;
}

SafetyModule::SafetyModule(const BoostModuleContext& context, SafetyServices services)
    : BoostTabModule(context), _services(std::move(services)) {}

QWidget* SafetyModule::buildTabView(int tabId, QWidget* parent) {
    // Any id other than kAnalyseTab gets the backups view, so a further tab in this module would
    // need its own branch before the last return.
    if (tabId == kAnalyseTab) return new AnalyseTab(*this, parent);
    return new BackupsTab(*this, parent);
}

void SafetyModule::snack(const QString& message) {
    host().showMessage(message);
}

void SafetyModule::failureSnack(const QString& message) {
    host().showFailure(message);
}

// Handles its own failure, so callers carry on to the list refresh even when the removal did not
// work. Nothing after the await uses a member, which is why no self check is needed here; callers
// must still make theirs.
QCoro::Task<> SafetyModule::_dropEmptyBackup(BoostBackupEntry entry) {
    try {
        co_await _services.deleteBackup(std::move(entry));
    } catch (const std::exception& e) {
        // Then it stays listed, with its tile saying it holds nothing: the user can delete it.
        qDebug().noquote() << kModuleTag << "empty backup not removed:" << errorText(e);
    }
}

// --- Analysis ---

QCoro::Task<> SafetyModule::_runFullSecurityAnalysis() {
    // The flag is tested and set with no await in between, so a second request during a run
    // returns at once instead of starting another scan.
    if (_analysisRunning) co_return;
    QPointer self(this);
    _analysisRunning = true;
    emit changed();
    try {
        // Both calls are made before the first await, so the scan does not wait for the quick
        // check's answer before starting.
        auto quick = _services.quickCheck();
        auto scan = _services.scan();
        PriorOptimizationVerdict verdict = co_await std::move(quick);
        ConflictScan found = co_await std::move(scan);
        if (!self) co_return;
        // Results are stored after both awaits have succeeded. If either throws, the verdict,
        // conflicts and failures of an earlier analysis stay together, rather than a new verdict
        // sitting beside old conflicts.
        _priorVerdict = std::move(verdict);
        _conflicts = std::move(found.conflicts);
        _scanFailures = std::move(found.failures);
        _scanFailedReadings = found.failedReadings;
        _analysisDone = true;
    } catch (const std::exception& e) {
        if (!self) co_return;
        qDebug().noquote() << kModuleTag << "full analysis failed:" << errorText(e);
    }
    // Reached after success and after a caught failure alike, so the views leave their running
    // state in both cases.
    _analysisRunning = false;
    emit changed();
}

// --- Backups ---

void SafetyModule::requestFirstBackupsLoad() {
    // Showing the tab again does not ask twice: the request flag covers the time before the timer
    // fires, when no load is counted yet.
    if (_firstLoadRequested || _backupsLoaded || backupsLoading()) return;
    _firstLoadRequested = true;
    // After the frame that shows the tab, so the view appears before the list is asked for.
    QTimer::singleShot(0, this, [this] {
        // Checked again because another action may have started a load, or filled the list,
        // between the request and this callback. Passing this as the timer's context cancels the
        // callback if the module is destroyed first.
        if (backupsLoading() || !_backups.isEmpty()) return;
        fireAndForget(_refreshBackups(), kModuleTag);
    });
}

// Refreshes may overlap, so each takes a number and only the latest may store its answer. If
// requests 1 and 2 are both out, the counter is 2: the answer to 1 is dropped even when it arrives
// last, and an old listing cannot replace a newer one.
QCoro::Task<> SafetyModule::_refreshBackups() {
    QPointer self(this);
    const quint64 request = ++_listRequests;
    // A count rather than a flag: with two refreshes running it is 2, and the first to finish
    // leaves 1, so loading is not reported as over too early.
    ++_backupsLoads;
    emit changed();
    QString failure;
    try {
        QList<BoostBackupEntry> listed = co_await _services.listBackups();
        if (!self) co_return;
        if (request == _listRequests) {
            _backups = std::move(listed);
            _backupsLoaded = true;
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        failure = QStringLiteral("Erreur chargement sauvegardes : ") + errorText(e);
    }
    // Runs for a dropped answer and for a failure too; each increment above needs its decrement,
    // or the view would go on showing a load. The failure is shown after this, once the state is
    // settled.
    --_backupsLoads;
    emit changed();
    if (!failure.isEmpty()) failureSnack(failure);
}

// Reports the outcome first and refreshes the list afterwards. _creatingBackup stays set through
// the refresh, so a second creation cannot start until the new list has been asked for and
// answered.
QCoro::Task<> SafetyModule::_createBackupNow() {
    if (_creatingBackup) co_return;
    QPointer self(this);
    _creatingBackup = true;
    emit changed();
    try {
        const std::optional<BoostBackupEntry> entry =
            co_await _services.createBackup(kManualLabel, QString());
        if (!self) co_return;
        // An empty optional means that no record was made, so there is nothing to drop and no
        // reason to refresh the list.
        if (!entry) {
            failureSnack(
                QStringLiteral("Échec de la sauvegarde : le stockage des sauvegardes n'a pas pu être "
                               "ouvert."));
        } else {
            // A record that holds nothing could put nothing back: it is not kept, or every failed try
            // would add one more to the list.
            const QString said = backupCreatedText(*entry);
            if (entry->holdsNothing()) {
                failureSnack(said);
                co_await _dropEmptyBackup(*entry);
                if (!self) co_return;
            } else if (!backupGaps(*entry).isEmpty() || !entry->hasRestorePoint) {
                // A backup that was kept but is incomplete, or that has no Windows restore point,
                // is shown as a failure so that it does not pass for a full one. The text still
                // says that it was created.
                failureSnack(said);
            } else {
                snack(said);
            }
            co_await _refreshBackups();
            if (!self) co_return;
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        failureSnack(QStringLiteral("Erreur sauvegarde : ") + errorText(e));
    }
    _creatingBackup = false;
    emit changed();
}

// Takes the entry by value: the coroutine keeps its own copy while the dialog is open, even if a
// refresh replaces the list it came from.
QCoro::Task<> SafetyModule::_restoreBackup(BoostBackupEntry entry) {
    QPointer self(this);
    // Asking to restore a backup that can put nothing back would promise a restore that cannot happen.
    if (entry.holdsNothing()) {
        snack(nothingToRestoreText(entry));
        co_return;
    }
    BoostConfirmArgs question;
    question.title = QStringLiteral("Restaurer cette sauvegarde ?");
    // The question names only what the backup holds: a restore puts back nothing else.
    QStringList parts;
    if (!entry.registryDigests.isEmpty()) parts << QStringLiteral("registre");
    if (entry.servicesSaved) parts << QStringLiteral("services Windows");
    if (entry.powerPlanSaved) parts << QStringLiteral("plan d'alimentation");
    // Limited to the three parts named above. Performance settings are left out of the question's
    // gaps, since the question does not offer to put them back.
    const QStringList gaps = backupGaps(entry, /*restorableOnly=*/true);
    question.text = QStringLiteral("Vantrel va remettre ce que contient la sauvegarde «\u00A0") +
                    entry.label + QStringLiteral("\u00A0» du ") + shownDate(entry) + QStringLiteral(" : ") +
                    parts.join(QStringLiteral(", ")) + QStringLiteral(". ") +
                    (gaps.isEmpty() ? QString()
                                    : QStringLiteral("Ce qu'elle n'a pas pu enregistrer reste tel quel (") +
                                          gaps.join(QStringLiteral(" ; ")) + QStringLiteral("). ")) +
                    QStringLiteral("Une élévation administrateur sera demandée.");
    question.confirmLabel = QStringLiteral("Restaurer");
    question.objectName = QStringLiteral("restoreBackupDialog");
    const bool confirmed = co_await showBoostConfirmDialog(&host().widget(), std::move(question));
    // self is tested first because the screen can close while the dialog is open, and restoring
    // needs the module's services.
    if (!self || !confirmed) co_return;
    snack(QStringLiteral("Restauration en cours..."));
    BoostBackupService::RestoreReport report;
    try {
        report = co_await _services.restoreBackup(entry);
    } catch (const std::exception& e) {
        if (!self) co_return;
        failureSnack(QStringLiteral("Erreur restauration : ") + errorText(e));
        co_return;
    }
    if (!self) co_return;
    // The service's summary says what Windows confirmed, part by part; nothing is added to it. It reads
    // as done only when every part it was to put back was confirmed: a part not put back, or a restore
    // that put nothing back (its folder gone, nothing usable in it), shows in the error colour.
    host().showOutcome(report.failed == 0 && report.confirmed > 0, report.summary);
}

QCoro::Task<> SafetyModule::_deleteBackup(BoostBackupEntry entry) {
    QPointer self(this);
    // The permanent Game Boost turns itself off by restoring this backup: deleting it takes that away.
    const bool permanentWayBack = environment().gameBoostPermanentActive() && !entry.id.isEmpty() &&
                                  environment().gameBoostPermanentBackupId() == entry.id;
    BoostConfirmArgs question;
    question.title = QStringLiteral("Supprimer cette sauvegarde ?");
    question.text =
        QStringLiteral("La sauvegarde «\u00A0") + entry.label + QStringLiteral("\u00A0» du ") +
        shownDate(entry) + QStringLiteral(" sera supprimée définitivement.") +
        (permanentWayBack ? QStringLiteral(" Elle sert à désactiver le mode permanent.") : QString());
    question.confirmLabel = QStringLiteral("Supprimer");
    question.objectName = QStringLiteral("deleteBackupDialog");
    const bool confirmed = co_await showBoostConfirmDialog(&host().widget(), std::move(question));
    if (!self || !confirmed) co_return;
    try {
        co_await _services.deleteBackup(entry);
    } catch (const std::exception& e) {
        if (!self) co_return;
        failureSnack(QStringLiteral("Erreur suppression : ") + errorText(e));
    }
    // A failed deletion also arrives here after its message, so the list is read again and shows
    // what storage really holds.
    if (!self) co_return;
    co_await _refreshBackups();
}

QCoro::Task<> SafetyModule::firstRun(int tabId) {
    // Opening the backups tab for the first time is what triggers the automatic backup; other tabs
    // keep the base class behaviour.
    if (tabId == kBackupsTab) return _autoCreateFirstLaunchBackup();
    return BoostTabModule::firstRun(tabId);
}

QCoro::Task<> SafetyModule::_autoCreateFirstLaunchBackup() {
    // Copies the shared pointer into the coroutine, so the flag can still be written after the
    // module, or the session it came from, is gone. It is tested and set before the first await,
    // so two screens cannot both get past it.
    const std::shared_ptr<bool> started = session().get<FirstLaunchBackupGuard>().started;
    if (*started) co_return;
    *started = true;
    QPointer self(this);
    try {
        // Only a backup that can put something back counts as the baseline.
        const QList<BoostBackupEntry> existing = co_await _services.listBackups();
        // The services belong to the module: a screen closed during the listing starts no backup, and
        // leaves the baseline to the next screen of this run.
        if (!self) {
            *started = false;
            co_return;
        }
        for (const BoostBackupEntry& e : existing) {
            // One usable backup of any kind is enough, including a manual one. A list with nothing
            // but empty records still leads to a new baseline.
            if (!e.holdsNothing()) co_return;
        }
        const std::optional<BoostBackupEntry> entry =
            co_await _services.createBackup(kFirstLaunchLabel, kFirstLaunchNote);
        // If the screen closed during the creation, the backup stays in storage and only the
        // refresh and the message are skipped.
        if (!entry || !self) co_return;
        // A baseline that saved nothing is no baseline: it is not kept (the next screen tries again).
        const bool empty = entry->holdsNothing();
        if (empty) {
            qDebug().noquote() << kModuleTag << "auto backup saved nothing";
            co_await _dropEmptyBackup(*entry);
            if (!self) co_return;
        }
        co_await _refreshBackups();
        // The refresh runs for an empty baseline too, so the list reflects its removal, but the
        // success message is kept for one that saved something.
        if (!self || empty) co_return;
        snack(QStringLiteral("Sauvegarde initiale créée"));
    } catch (const std::exception& e) {
        // An exception from the listing or the creation goes to the log without a message, since
        // the user did not start this backup. No member is used, so this is valid even when the
        // module is gone.
        qDebug().noquote() << kModuleTag << "auto backup failed:" << errorText(e);
    }
}

// Lists what a backup is missing, in a fixed order. A part that is absent altogether is named as a
// whole, and its unread items are looked at only when the part was saved. With registry data
// present but 2 keys unread, the entry reads "2 clé(s) de registre".
QStringList backupGaps(const BoostBackupEntry& entry, bool restorableOnly) {
    QStringList gaps;
    if (entry.registryDigests.isEmpty())
        gaps << QStringLiteral("registre");
    else if (!entry.registryUnread.isEmpty())
        gaps << QStringLiteral("%1 clé(s) de registre").arg(entry.registryUnread.size());
    if (!entry.servicesSaved)
        gaps << QStringLiteral("services Windows");
    else if (!entry.servicesUnread.isEmpty())
        gaps << QStringLiteral("état des services ") + entry.servicesUnread.join(QStringLiteral(", "));
    if (!entry.powerPlanSaved) gaps << QStringLiteral("plan d'alimentation");
    // Performance settings come after this return because they are recorded but are not among the
    // parts a restore offers to put back.
    if (restorableOnly) return gaps;
    if (!entry.tweaksSaved)
        gaps << QStringLiteral("réglages de performance");
    else if (!entry.tweaksUnread.isEmpty())
        gaps << QStringLiteral("réglages ") + entry.tweaksUnread.join(QStringLiteral(", "));
    return gaps;
}

QString backupCreatedText(const BoostBackupEntry& entry) {
    if (entry.holdsNothing()) {
        // Trailing full stops are removed because the sentence adds its own: "Accès refusé." gives
        // " : Accès refusé. " with a single stop. A reason made of nothing but stops or spaces
        // becomes empty, and its colon is left out as well.
        QString why = entry.unreadReason.trimmed();
        while (why.endsWith(QLatin1Char('.'))) why.chop(1);
        return QStringLiteral("Sauvegarde vide, non conservée") +
               (why.isEmpty() ? QString() : QStringLiteral(" : ") + why) + QStringLiteral(". ") +
               nothingToRestoreText(entry);
    }
    // From here the backup holds something. Gaps decide whether it is called partial, and the
    // restore point decides the ending, which gives four texts. A missing restore point alone does
    // not make the backup partial.
    const QStringList gaps = backupGaps(entry);
    if (!entry.hasRestorePoint) {
        const QString noPoint = QStringLiteral("Point de restauration Windows non créé.");
        if (gaps.isEmpty()) return QStringLiteral("Sauvegarde créée. ") + noPoint;
        return QStringLiteral("Sauvegarde partielle créée. ") + notSavedSentence(gaps) + QLatin1Char(' ') +
               noPoint;
    }
    if (gaps.isEmpty()) return QStringLiteral("Sauvegarde créée + point de restauration Windows");
    return QStringLiteral("Sauvegarde partielle créée + point de restauration Windows. ") +
           notSavedSentence(gaps);
}

// Joins with semicolons because a gap can itself contain commas, as the list of unread services
// does. Expects at least one gap; callers check that first.
QString notSavedSentence(const QStringList& gaps) {
    return QStringLiteral("Non enregistré : ") + gaps.join(QStringLiteral(" ; ")) + QLatin1Char('.');
}

// The wording states that all three restorable parts are missing, so call it only for an entry
// that holds nothing. Such an entry can still have a Windows restore point, which is then offered
// as another way back.
QString nothingToRestoreText(const BoostBackupEntry& entry) {
    QString text = QStringLiteral(
        "Rien à restaurer : ni le registre, ni les services Windows, ni le plan d'alimentation n'ont pu "
        "être enregistrés.");
    if (entry.hasRestorePoint)
        text += QStringLiteral(
            " Le point de restauration Windows reste disponible dans la Restauration du système.");
    return text;
}

std::unique_ptr<BoostTabModule> makeSafetyModule(const BoostModuleContext& context) {
    return std::make_unique<SafetyModule>(context, SafetyServices::live());
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_safety_module.cpp"
