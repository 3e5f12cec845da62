#include "app/screens/boost/tabs/cleaner/cleaner_module.h"

#include "app/common/async.h"
#include "app/common/byte_format.h"
#include "app/common/exception_text.h"
#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/shared/cleaning_state.h"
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

// What an item says once it ran: the bytes it freed under its name, or what it did when they are no
// figure. The recycle bin says it was emptied, with the bytes when there were any.
std::function<QString(qint64)> messageOf(const BoostService::CleaningRow& row) {
    if (!row.sized) return [done = row.done](qint64) -> QString { return done; };
    if (row.key == QLatin1String("recycleBin"))
        return [](qint64 freed) -> QString {
            // Decided on the count, not on its text: the text's spacing is the formatter's own.
            return QStringLiteral("Corbeille vidée ") %
                   (freed == 0 ? QString() : QLatin1Char('(') % formatBytes(freed) % QLatin1Char(')'));
        };
    return [label = row.label](qint64 freed) -> QString {
        return label + QStringLiteral(" : ") + formatBytes(freed);
    };
}

QList<CleanItem> itemsFor(const CleanerServices& s) {
    QList<CleanItem> items;
    for (const BoostService::CleaningRow& row : BoostService::cleaningRows()) {
        CleanItem item;
        item.label = row.label;
        item.subtitle = row.subtitle;
        item.estimateKey = row.key;
        item.action = [run = s.clean, key = row.key] { return freedBy(run(key)); };
        item.guarded = row.guarded;
        item.message = messageOf(row);
        item.sized = row.sized;
        item.freesSpace = row.freesSpace;
        item.scope = row.scope;
        items << item;
    }
    return items;
}

}  // namespace

void addUnmeasured(QList<UnmeasuredCause>& groups, const QString& label, const QString& given) {
    // The words stand inside a sentence of ours: their closing full stop goes.
    QString cause = given.trimmed();
    while (cause.endsWith(QLatin1Char('.'))) cause.chop(1);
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
    CleanerServices s;
    s.estimate = &BoostService::estimateCleaningRows;
    s.clean = [](QString key) -> QCoro::Task<BoostResult> {
        const BoostService::CleaningRow* row = BoostService::cleaningRow(key);
        if (!row) throw std::invalid_argument("no cleaning row " + key.toStdString());
        return row->clean();
    };
    s.cleanAllJunkWithProgress = &BoostService::cleanAllJunkWithProgress;
    return s;
}

CleanerModule::CleanerModule(const BoostModuleContext& context, ViewMaker makeView, CleanerServices services)
    : BoostTabModule(context),
      _makeView(std::move(makeView)),
      _services(std::move(services)),
      _items(itemsFor(_services)) {
    const std::pair<BoostService::CleaningCard, CleanCategory> cards[] = {
        {BoostService::CleaningCard::TemporaryFiles,
         {QStringLiteral("Fichiers temporaires"), QStringLiteral("document"), kAmber, {}}},
        {BoostService::CleaningCard::Caches,
         {QStringLiteral("Cache & miniatures"), QStringLiteral("image"), kViolet, {}}},
        {BoostService::CleaningCard::System,
         {QStringLiteral("Système"), QStringLiteral("settings"), kSkyBlue, {}}},
    };
    const QList<BoostService::CleaningRow>& rows = BoostService::cleaningRows();
    for (const auto& [card, category] : cards) {
        CleanCategory made = category;
        for (int index = 0; index < rows.size(); ++index)
            if (rows[index].card == card) made.items << index;
        _categories << made;
    }
}

QWidget* CleanerModule::buildTabView(int, QWidget* parent) {
    return _makeView ? _makeView(*this, parent) : nullptr;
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

bool CleanerModule::shown(int index) const {
    return _items[index].scope != BoostService::CleaningScope::DeepFullClean || _deepCleanMode;
}

QStringList CleanerModule::keysOf(const QList<int>& items) const {
    QStringList keys;
    for (const int index : items)
        if (shown(index)) keys << _items[index].estimateKey;
    return keys;
}

qint64 CleanerModule::estimateOf(const QList<int>& items) const {
    return _estimate.totalOf(keysOf(items));
}

int CleanerModule::unmeasuredOf(const QList<int>& items) const {
    int missing = 0;
    for (const int index : items)
        if (shown(index) && _items[index].freesSpace && !_estimate.sizes.contains(_items[index].estimateKey))
            ++missing;
    return missing;
}

bool CleanerModule::nothingMeasured() const {
    for (int index = 0; index < _items.size(); ++index)
        if (shown(index) && _estimate.sizes.contains(_items[index].estimateKey)) return false;
    return true;
}

qint64 CleanerModule::estimateTotal() const {
    QList<int> all;
    for (int index = 0; index < _items.size(); ++index) all << index;
    return estimateOf(all);
}

void CleanerModule::updateUnmeasured() {
    QStringList unmeasured;
    QList<UnmeasuredCause> grouped;
    for (int index = 0; index < _items.size(); ++index) {
        const CleanItem& item = _items[index];
        if (!shown(index) || !item.freesSpace || _estimate.sizes.contains(item.estimateKey)) continue;
        unmeasured << item.label;
        addUnmeasured(grouped, item.label, _estimate.failures.value(item.estimateKey));
    }
    _unmeasuredItems = unmeasured;
    _unmeasuredCauses = grouped;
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
    // Every measured row at once, deep ones included: the switch may show them before the next analysis.
    QStringList keys;
    for (const BoostService::CleaningRow& row : BoostService::cleaningRows())
        if (row.freesSpace) keys << row.key;
    BoostService::CleaningEstimate estimate;
    try {
        auto measuring = _services.estimate(keys);
        estimate = co_await std::move(measuring);
    } catch (...) {
        // Nothing was measured: every row says why.
        const QString why = causeOf(std::current_exception());
        qDebug().noquote() << "[BoostCleaner] estimate failed:" << why;
        for (const QString& key : keys) estimate.failures.insert(key, why);
    }
    if (!self) co_return;
    // A row never measured says why, whatever the service was asked.
    for (const BoostService::CleaningRow& row : BoostService::cleaningRows())
        if (!row.unmeasured.isEmpty() && !estimate.sizes.contains(row.key))
            estimate.failures.insert(row.key, row.unmeasured);
    _estimate = estimate;
    updateUnmeasured();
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
    // The rows the run does, by the names the analysis gives them: the list cannot say more than the run.
    QStringList what;
    QStringList keys;
    QStringList apart;
    for (const CleanItem& item : _items) {
        if (item.scope == BoostService::CleaningScope::ItemOnly) {
            apart << item.label;
        } else if (item.scope == BoostService::CleaningScope::FullClean || _deepCleanMode) {
            what << item.label;
            keys << item.estimateKey;
        }
    }
    QString text = QStringLiteral("Vantrel va effectuer, sans retour possible : ") +
                   what.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!_cleanerAnalysed) return text;
    // Each row the run does is in the figure or named with why it is not; a row that frees space and was
    // not measured makes the figure a floor.
    bool measured = false;
    bool floor = false;
    QList<UnmeasuredCause> unmeasured;
    for (const CleanItem& item : _items) {
        if (!keys.contains(item.estimateKey)) continue;
        if (_estimate.sizes.contains(item.estimateKey)) {
            measured = true;
            continue;
        }
        floor = floor || item.freesSpace;
        addUnmeasured(unmeasured, item.label, _estimate.failures.value(item.estimateKey));
    }
    // Nothing measured is no figure, not even "au moins 0 o".
    text += measured
                ? QStringLiteral("\n\nEspace estimé : ") + (floor ? QStringLiteral("au moins ") : QString()) +
                      formatBytes(std::max<qint64>(0, _estimate.totalOf(keys)))
                : QStringLiteral("\n\nEspace estimé : non mesuré");
    text += QLatin1Char('.');
    if (!unmeasured.isEmpty())
        text += (measured ? QStringLiteral("\nNon mesuré :\n") : QStringLiteral("\n")) +
                unmeasuredLines(unmeasured);
    // The analysis shows them too: said, so its figure and this one do not read as a contradiction.
    if (!apart.isEmpty())
        text += QStringLiteral("\nNon compris (chacun par sa ligne) : ") + apart.join(QStringLiteral(", ")) +
                QLatin1Char('.');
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
    // The deep rows come and go with it, and with them what the estimate lacks.
    updateUnmeasured();
    emit changed();
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_cleaner_module.cpp"
