#include "app/screens/boost/tabs/cleaner/cleaner_module.h"

#include "app/common/async.h"
#include "app/common/byte_format.h"
#include "app/common/exception_text.h"
#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/shared/cleaning_state.h"
#include "app/screens/boost/tabs/cleaner/cleaner_tab.h"
#include "app/services/boost/cleaners.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace vantrel::boosttabs {

namespace {

const QColor kAmber(0xF5, 0xA6, 0x23);
const QColor kViolet(0x9B, 0x6B, 0xFF);
const QColor kSkyBlue(0x38, 0xBD, 0xF8);

// A cleaning that left part of its places as they were: what it freed is gone, but the item is not
// cleaned, and the parts Windows kept are said.
class PartlyCleaned : public std::runtime_error {
public:
    PartlyCleaned(qint64 freed, const QStringList& parts)
        : std::runtime_error(parts.join(QStringLiteral(", ")).toStdString()),
          freed(freed),
          parts(parts.join(QStringLiteral(", "))) {}
    qint64 freed;
    QString parts;
};

QCoro::Task<qint64> freedBy(QCoro::Task<BoostResult> cleaning) {
    const BoostResult result = co_await std::move(cleaning);
    if (!result.failedParts.isEmpty()) throw PartlyCleaned(result.freedBytes, result.failedParts);
    co_return result.freedBytes;
}

// Both run even when the first fails (the Prefetch folder is worth emptying on its own); a failure of
// either is the item's failure, and what either left is named beside what both freed.
QCoro::Task<qint64> freedByBoth(CleanerServices::Cleaner first, CleanerServices::Cleaner second) {
    qint64 freed = 0;
    QStringList stayed;
    std::exception_ptr failure;
    try {
        const BoostResult result = co_await first();
        freed += result.freedBytes;
        stayed << result.failedParts;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        const BoostResult result = co_await second();
        freed += result.freedBytes;
        stayed << result.failedParts;
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    if (!stayed.isEmpty()) throw PartlyCleaned(freed, stayed);
    co_return freed;
}

QCoro::Task<qint64> nothingFreedBy(QCoro::Task<> work) {
    co_await std::move(work);
    co_return 0;
}

// Why an operation failed, as the user reads it: the runner's reason without its "ERROR:" mark, else
// the operation's own text, without a closing full stop (it goes inside a sentence).
QString causeOf(const std::exception_ptr& error) {
    QString why;
    try {
        std::rethrow_exception(error);
    } catch (const BoostService::PsRunError& e) {
        why = e.reason();
    } catch (...) {
        why = exceptionText(error);
    }
    why = why.trimmed();
    while (why.endsWith(QLatin1Char('.'))) why.chop(1);
    return why.isEmpty() ? QStringLiteral("cause non précisée") : why;
}

// A probe's answer, or why there is none: the other probes' answers still count.
struct ProbeAnswer {
    std::optional<qint64> size;
    QString why = {};
};

QCoro::Task<ProbeAnswer> answerOf(QCoro::Task<qint64> probe) {
    std::exception_ptr failure;
    try {
        const qint64 size = co_await std::move(probe);
        co_return ProbeAnswer{size};
    } catch (...) {
        failure = std::current_exception();
    }
    const QString why = causeOf(failure);
    qDebug().noquote() << "[BoostCleaner] estimate failed:" << why;
    co_return ProbeAnswer{std::nullopt, why};
}

std::function<QString(qint64)> sizedMessage(const char16_t* prefix) {
    return [text = QString::fromUtf16(prefix)](qint64 freed) -> QString { return text + formatBytes(freed); };
}

QList<CleanItem> itemsFor(const CleanerServices& s) {
    const auto cleaner = [](CleanerServices::Cleaner run) { return [run] { return freedBy(run()); }; };
    return {
        {QStringLiteral("Temp utilisateur"), QStringLiteral("Dossier %TEMP%"), QStringLiteral("userTemp"),
         cleaner(s.cleanUserTemp), true, sizedMessage(u"Temp : ")},
        {QStringLiteral("Cache système"), QStringLiteral("Windows\\Temp & Prefetch"),
         QStringLiteral("systemTemp"),
         [first = s.cleanWindowsTemp, second = s.cleanPrefetch] { return freedByBoth(first, second); }, true,
         sizedMessage(u"Système : ")},
        {QStringLiteral("Cache navigateurs"), QStringLiteral("Chrome, Edge, Firefox"),
         QStringLiteral("browser"), cleaner(s.clearBrowserCaches), true, sizedMessage(u"Navigateurs : ")},
        {QStringLiteral("Miniatures"), QStringLiteral("Cache thumbnails Windows"), QStringLiteral("thumb"),
         cleaner(s.clearThumbnailCache), false, sizedMessage(u"Miniatures : ")},
        // A rebuild: Windows frees nothing we could count, so the row shows no figure. ie4uinit's exit
        // code confirms the request only, not the rebuild.
        {QStringLiteral("Cache icônes"), QStringLiteral("Reconstruire le cache"), QStringLiteral("icon"),
         [run = s.clearIconCache] { return nothingFreedBy(run()); }, false,
         [](qint64) -> QString {
             return QStringLiteral("Reconstruction du cache des icônes demandée à Windows");
         },
         false},
        {QStringLiteral("Corbeille"), QStringLiteral("Vider la corbeille Windows"),
         QStringLiteral("recycleBin"), cleaner(s.emptyRecycleBin), false,
         [](qint64 freed) -> QString {
             // Decided on the count, not on its text: the text's spacing is the formatter's own.
             return QStringLiteral("Corbeille vidée ") %
                    (freed == 0 ? QString() : QLatin1Char('(') % formatBytes(freed) % QLatin1Char(')'));
         }},
        {QStringLiteral("Windows Update"), QStringLiteral("SoftwareDistribution"), QStringLiteral("update"),
         cleaner(s.clearUpdateCache), true, sizedMessage(u"Update cache : ")},
    };
}

}  // namespace

void addUnmeasured(QList<UnmeasuredCause>& groups, const QString& label, const QString& cause) {
    const auto same = std::find_if(groups.begin(), groups.end(),
                                   [&cause](const UnmeasuredCause& group) { return group.cause == cause; });
    if (same != groups.end())
        same->labels << label;
    else
        groups << UnmeasuredCause{cause, {label}};
}

QString unmeasuredLines(const QList<UnmeasuredCause>& groups) {
    QStringList lines;
    for (const UnmeasuredCause& group : groups)
        lines << QStringLiteral("• ") + group.labels.join(QStringLiteral(", ")) + QStringLiteral(" : ") +
                     group.cause;
    return lines.join(QLatin1Char('\n'));
}

CleanerServices CleanerServices::live() {
    namespace bs = BoostService;
    CleanerServices s;
    s.getUserTempSize = &bs::getUserTempSize;
    s.getWindowsTempSize = &bs::getWindowsTempSize;
    s.getPrefetchSize = &bs::getPrefetchSize;
    s.getRecycleBinSize = &bs::getRecycleBinSize;
    s.getBrowserCacheSize = &bs::getBrowserCacheSize;
    s.getThumbnailCacheSize = &bs::getThumbnailCacheSize;
    s.getUpdateCacheSize = &bs::getUpdateCacheSize;
    s.cleanUserTemp = &bs::cleanUserTemp;
    s.cleanWindowsTemp = &bs::cleanWindowsTemp;
    s.cleanPrefetch = &bs::cleanPrefetch;
    s.clearBrowserCaches = &bs::clearBrowserCaches;
    s.clearThumbnailCache = &bs::clearThumbnailCache;
    s.emptyRecycleBin = &bs::emptyRecycleBin;
    s.clearUpdateCache = &bs::clearUpdateCache;
    s.clearIconCache = &bs::clearIconCache;
    s.cleanAllJunkWithProgress = &bs::cleanAllJunkWithProgress;
    s.fullCleanSteps = [](bool deep) {
        QStringList labels;
        for (const bs::CleanStep& step : bs::_fullCleanSteps(deep)) labels << step.label;
        return labels;
    };
    return s;
}

CleanerModule::CleanerModule(const BoostModuleContext& context, CleanerServices services)
    : BoostTabModule(context), _services(std::move(services)), _items(itemsFor(_services)) {
    _categories = {
        {QStringLiteral("Fichiers temporaires"), QStringLiteral("document"), kAmber, {0, 1}},
        {QStringLiteral("Cache & miniatures"), QStringLiteral("image"), kViolet, {2, 3, 4}},
        {QStringLiteral("Système"), QStringLiteral("settings"), kSkyBlue, {5, 6}},
    };
}

QWidget* CleanerModule::buildTabView(int, QWidget* parent) {
    return new CleanerTab(*this, parent);
}

bool CleanerModule::cleaning() const {
    return shared<CleaningState>().cleaning();
}

void CleanerModule::setCleaning(bool cleaning) {
    shared<CleaningState>().setCleaning(cleaning);
}

FullCleanProgress CleanerModule::fullCleanProgress() const {
    return {_fullCleanStepIndex, _fullCleanStepCount, _fullCleanStepLabel, _fullCleanStatus,
            _fullCleanFreed,     _fullCleanStartedAt, _fullCleanLog};
}

qint64 CleanerModule::estimateOf(const QList<int>& items) const {
    qint64 sum = 0;
    for (const int index : items) sum += _cleanerEstimates.value(_items[index].estimateKey, 0);
    return sum;
}

int CleanerModule::unmeasuredOf(const QList<int>& items) const {
    int missing = 0;
    for (const int index : items)
        if (_items[index].sized && !_cleanerEstimates.contains(_items[index].estimateKey)) ++missing;
    return missing;
}

bool CleanerModule::nothingMeasured() const {
    return _cleanerEstimates.isEmpty();
}

qint64 CleanerModule::estimateTotal() const {
    qint64 sum = 0;
    for (const qint64 value : _cleanerEstimates) sum += value;
    return sum;
}

QCoro::Task<> CleanerModule::analyse() {
    QPointer self(this);
    _cleanerAnalysing = true;
    emit changed();
    co_await _loadCleanerEstimates();
    if (!self) co_return;
    _cleanerAnalysing = false;
    _cleanerAnalysed = true;
    emit changed();
}

QCoro::Task<> CleanerModule::reanalyse() {
    QPointer self(this);
    _cleanerAnalysing = true;
    emit changed();
    co_await _loadCleanerEstimates();
    if (!self) co_return;
    _cleanerAnalysing = false;
    emit changed();
}

QCoro::Task<> CleanerModule::_loadCleanerEstimates() {
    QPointer self(this);
    // All seven at once; each answer is awaited in turn.
    auto userTemp = answerOf(_services.getUserTempSize());
    auto windowsTemp = answerOf(_services.getWindowsTempSize());
    auto prefetch = answerOf(_services.getPrefetchSize());
    auto recycleBin = answerOf(_services.getRecycleBinSize());
    auto browser = answerOf(_services.getBrowserCacheSize());
    auto thumb = answerOf(_services.getThumbnailCacheSize());
    auto update = answerOf(_services.getUpdateCacheSize());
    const ProbeAnswer userTempSize = co_await std::move(userTemp);
    const ProbeAnswer windowsTempSize = co_await std::move(windowsTemp);
    const ProbeAnswer prefetchSize = co_await std::move(prefetch);
    const ProbeAnswer recycleBinSize = co_await std::move(recycleBin);
    const ProbeAnswer browserSize = co_await std::move(browser);
    const ProbeAnswer thumbSize = co_await std::move(thumb);
    const ProbeAnswer updateSize = co_await std::move(update);
    if (!self) co_return;

    QMap<QString, qint64> estimates;
    QMap<QString, QString> causes;
    const auto store = [&estimates, &causes](const QString& key, const ProbeAnswer& answer) {
        if (answer.size)
            estimates.insert(key, *answer.size);
        else
            causes.insert(key, answer.why);
    };
    store(QStringLiteral("userTemp"), userTempSize);
    // One item over two folders: each folder that could not be measured gives its own reason.
    if (windowsTempSize.size && prefetchSize.size) {
        estimates.insert(QStringLiteral("systemTemp"), *windowsTempSize.size + *prefetchSize.size);
    } else {
        QStringList whys;
        for (const ProbeAnswer* answer : {&windowsTempSize, &prefetchSize})
            if (!answer->size && !whys.contains(answer->why)) whys << answer->why;
        causes.insert(QStringLiteral("systemTemp"), whys.join(QStringLiteral(" ; ")));
    }
    store(QStringLiteral("recycleBin"), recycleBinSize);
    store(QStringLiteral("browser"), browserSize);
    store(QStringLiteral("thumb"), thumbSize);
    store(QStringLiteral("update"), updateSize);
    QStringList unmeasured;
    QList<UnmeasuredCause> grouped;
    for (const CleanItem& item : _items) {
        if (!item.sized || estimates.contains(item.estimateKey)) continue;
        unmeasured << item.label;
        addUnmeasured(grouped, item.label, causes.value(item.estimateKey));
    }
    _cleanerEstimates = estimates;
    _estimateFailures = causes;
    _windowsTempEstimate = windowsTempSize.size;
    _windowsTempFailure = windowsTempSize.why;
    _unmeasuredItems = unmeasured;
    _unmeasuredCauses = grouped;
    emit changed();
}

QCoro::Task<> CleanerModule::runItem(int index) {
    QPointer self(this);
    if (index < 0 || index >= _items.size() || cleaning()) co_return;
    const CleanItem item = _items[index];
    if (item.guarded) {
        setCleaning(true);
        emit changed();
    }
    std::optional<qint64> freed;
    QString failure = QStringLiteral("Échec du nettoyage : ") + item.label;
    QString partly;  // for a partial clean: what it freed and what stayed
    try {
        auto running = item.action();
        freed = co_await std::move(running);
    } catch (const PartlyCleaned& e) {
        // A figure only for bytes measured as gone: a 0 beside what stayed would read as a reading.
        if (e.freed < 1) {
            failure += QStringLiteral(" — ") + e.parts;
        } else {
            failure = item.message(e.freed) + QStringLiteral(" — en échec : ") + e.parts;
            partly = item.label + QStringLiteral(" : ") + formatBytes(e.freed) +
                     QStringLiteral(" libérés — en échec : ") + e.parts;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostCleaner]" << item.label << "failed:" << e.what();
        // What failed and why, as the service said it in Windows' words.
        const QString why = QString::fromUtf8(e.what()).trimmed();
        if (!why.isEmpty()) failure += QStringLiteral(" — ") + why;
    } catch (...) {
        qDebug().noquote() << "[BoostCleaner]" << item.label << "failed";
    }
    if (!self) co_return;
    if (item.guarded) {
        setCleaning(false);
        emit changed();
    }
    host().showOutcome(bool(freed), freed ? item.message(*freed) : failure);
    // The snack goes; the tab keeps a line of this item's own in place of an older result.
    CleanItemOutcome outcome;
    outcome.serial = _lastItemOutcome ? _lastItemOutcome->serial + 1 : 1;
    if (freed) {
        outcome.text = item.sized ? item.label + QStringLiteral(" : ") + formatBytes(*freed) +
                                        QStringLiteral(" libérés.")
                                  : item.message(*freed) + QLatin1Char('.');
    } else {
        outcome.tone = partly.isEmpty() ? CleanItemOutcome::Tone::Failed : CleanItemOutcome::Tone::Partly;
        outcome.text = partly.isEmpty() ? failure : partly;
    }
    _lastItemOutcome = outcome;
    emit changed();
    fireAndForget(_loadCleanerEstimates(), "[BoostCleaner]");
}

void CleanerModule::onFullCleanReport(int index, int count, const QString& label, const QString& status,
                                      qint64 freed, const QString& detail) {
    _fullCleanStepIndex = index;
    _fullCleanStepCount = count;
    _fullCleanStepLabel = label;
    _fullCleanStatus = status;
    _fullCleanFreed = freed;
    if (status == QLatin1String(BoostService::kStepDone) ||
        status == QLatin1String(BoostService::kStepError) ||
        status == QLatin1String(BoostService::kStepNothing))
        _fullCleanLog.append({label, status, detail});
    emit changed();
}

QString CleanerModule::fullCleanQuestion() const {
    // The steps the run takes, by their own labels: the list cannot say more than the run does.
    const QStringList what =
        _services.fullCleanSteps ? _services.fullCleanSteps(_deepCleanMode) : QStringList();
    QString text = QStringLiteral("Vantrel va effectuer, sans retour possible : ") +
                   what.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!_cleanerAnalysed) return text;
    // The estimate covers the analysed items the run cleans: of "Cache système", only the Windows\Temp
    // folder (the run leaves Prefetch alone), so that share alone counts and only its probe's failure
    // is the reason it is missing. The run's other steps are not measured, so the figure is a floor.
    qint64 estimate = 0;
    bool measured = false;
    QList<UnmeasuredCause> unmeasured;
    for (const CleanItem& item : _items) {
        if (!item.sized) continue;
        const bool systemTemp = item.estimateKey == QLatin1String("systemTemp");
        const std::optional<qint64> size =
            systemTemp ? _windowsTempEstimate
            : _cleanerEstimates.contains(item.estimateKey)
                ? std::optional<qint64>(_cleanerEstimates.value(item.estimateKey))
                : std::nullopt;
        if (size) {
            estimate += *size;
            measured = true;
            continue;
        }
        addUnmeasured(unmeasured, systemTemp ? QStringLiteral("Fichiers temporaires Windows") : item.label,
                      systemTemp ? _windowsTempFailure : _estimateFailures.value(item.estimateKey));
    }
    // Nothing measured is no figure, not even "au moins 0 o".
    text += measured
                ? QStringLiteral("\n\nEspace estimé : au moins ") + formatBytes(std::max<qint64>(0, estimate))
                : QStringLiteral("\n\nEspace estimé : non mesuré");
    // The analysis counted the Prefetch folder in "Cache système": the figure above is smaller by that
    // share, which is said so the two figures do not read as a contradiction.
    const std::optional<qint64> prefetch =
        _cleanerEstimates.contains(QStringLiteral("systemTemp")) && _windowsTempEstimate
            ? std::optional<qint64>(_cleanerEstimates.value(QStringLiteral("systemTemp")) -
                                    *_windowsTempEstimate)
            : std::nullopt;
    if (measured && prefetch && *prefetch > 0)
        text += QStringLiteral(" (sans les ") + formatBytes(*prefetch) +
                QStringLiteral(" du Prefetch, comptés dans l'analyse mais que ce nettoyage ne vide pas)");
    text += QLatin1Char('.');
    if (!unmeasured.isEmpty())
        text += (measured ? QStringLiteral("\nNon mesuré :\n") : QStringLiteral("\n")) +
                unmeasuredLines(unmeasured);
    return text;
}

QCoro::Task<> CleanerModule::_confirmFullClean() {
    if (cleaning()) co_return;
    QPointer self(this);
    BoostConfirmArgs question;
    question.title = QStringLiteral("Tout nettoyer ?");
    question.text = fullCleanQuestion();
    question.confirmLabel = QStringLiteral("Tout nettoyer");
    question.objectName = QStringLiteral("fullCleanDialog");
    const bool confirmed = co_await showBoostConfirmDialog(&host().widget(), std::move(question));
    if (!self || !confirmed) co_return;
    co_await _runFullClean();
}

QCoro::Task<> CleanerModule::_runFullClean() {
    QPointer self(this);
    if (cleaning()) co_return;
    _lastFullCleanResult.reset();
    _lastItemOutcome.reset();
    _fullCleanStepIndex = 0;
    _fullCleanStepCount = 0;
    _fullCleanStepLabel = QStringLiteral("Préparation...");
    _fullCleanStatus = QString::fromLatin1(BoostService::kStepRunning);
    _fullCleanFreed = 0;
    _fullCleanStartedAt = QDateTime::currentDateTime();
    _fullCleanLog.clear();
    setCleaning(true);
    emit changed();

    // Reports that arrive once the screen is gone change nothing.
    BoostService::CleanProgress onProgress = [self](int index, int count, const QString& label,
                                                    const QString& status, qint64 freed,
                                                    const QString& detail) {
        if (self) self->onFullCleanReport(index, count, label, status, freed, detail);
    };
    std::optional<BoostResult> result;
    try {
        auto run = _services.cleanAllJunkWithProgress(_deepCleanMode, std::move(onProgress));
        result = co_await std::move(run);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostCleaner] full clean failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[BoostCleaner] full clean failed";
    }
    if (!self) co_return;
    setCleaning(false);
    if (result) {
        _lastFullCleanResult = result;
        _fullCleanFreed = result->freedBytes;
    } else {
        host().showFailure(QStringLiteral("Le nettoyage complet s'est interrompu."));
    }
    emit changed();
    fireAndForget(_loadCleanerEstimates(), "[BoostCleaner]");
    _cleanerAnalysed = true;
    emit changed();
}

void CleanerModule::setDeepCleanMode(bool deep) {
    if (cleaning() || deep == _deepCleanMode) return;
    _deepCleanMode = deep;
    emit changed();
}

std::unique_ptr<BoostTabModule> makeCleanerModule(const BoostModuleContext& context) {
    return std::make_unique<CleanerModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_cleaner_module.cpp"
