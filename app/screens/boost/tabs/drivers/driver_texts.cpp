/*
 * Builds the French texts of the drivers tab and makes two decisions about its rows: which ones
 * count as graphics drivers, and in what order a batch installs them. The functions keep no state
 * beyond one constant word list and depend on their arguments alone. The install order rests on
 * the graphics test, so a new word in that list also moves rows to the end of a batch.
 */
#include "app/screens/boost/tabs/drivers/driver_texts.h"

#include <QStringList>

namespace vantrel::boosttabs {

QColor _sourceColor(const QString& source) {
    if (source == QLatin1String("nvidia")) return QColor(0x76, 0xB9, 0x00);
    if (source == QLatin1String("amd")) return QColor(0xED, 0x1C, 0x24);
    if (source == QLatin1String("intel")) return QColor(0x00, 0x71, 0xC5);
    if (source == QLatin1String("realtek")) return QColor(0x00, 0x78, 0xD4);
    if (source == QLatin1String("pnputil")) return QColor(0xFF, 0xA5, 0x00);
    if (source == QLatin1String("outdated")) return QColor(0xFF, 0xD7, 0x00);
    return QColor(0x38, 0xBD, 0xF8);
}

bool _isGpuDriverUpdate(const DriverUpdateInfo& update) {
    // The words are in lower case because the text is lowered before the search. Both French and
    // English forms are needed: "graphique" does not contain "graphic". "intel arc" is a pair, so
    // an Intel chipset row does not match by its maker alone.
    static const QStringList kWords = {QStringLiteral("gpu"),     QStringLiteral("graphique"),
                                       QStringLiteral("graphic"), QStringLiteral("display"),
                                       QStringLiteral("video"),   QStringLiteral("nvidia"),
                                       QStringLiteral("amd"),     QStringLiteral("radeon"),
                                       QStringLiteral("geforce"), QStringLiteral("intel arc")};
    // The space keeps the end of one field from merging with the start of the next into a false
    // word. A pair can still match across two fields: a name ending in "Intel" before a provider
    // starting with "Arc" gives "intel arc".
    const QString text = QStringList{update.component, update.name, update.provider, update.sourceLabel}.join(
        QLatin1Char(' '));
    const QString lower = text.toLower();
    for (const QString& word : kWords) {
        if (lower.contains(word)) return true;
    }
    return false;
}

QList<std::shared_ptr<DriverUpdateInfo>> _prioritizeDriverInstallOrder(
    const QList<std::shared_ptr<DriverUpdateInfo>>& updates) {
    QList<std::shared_ptr<DriverUpdateInfo>> others;
    QList<std::shared_ptr<DriverUpdateInfo>> graphics;
    // Null rows are dropped, so the result can be shorter than the input and a caller must count
    // after this call. For example, graphics A, then B, null and C come out as B, C, A.
    for (const auto& update : updates) {
        if (!update) continue;
        (_isGpuDriverUpdate(*update) ? graphics : others).append(update);
    }
    return others + graphics;
}

QString _driverRecoverySuccessMessage(int batchCount, const DriverUpdateInfo& update) {
    // The first label that is not blank wins: the name, then the component, then a generic phrase,
    // so the sentence has a subject in every case.
    QString label = update.name.trimmed();
    if (label.isEmpty()) label = update.component.trimmed();
    if (label.isEmpty()) label = QStringLiteral("votre carte graphique");
    const QString version = update.newVersion.trimmed();
    const QString next = QStringLiteral(
        "\n\nPour mettre à jour d'autres composants, relancez une analyse depuis l'onglet Analyse.");
    // A single install puts the version on a line of its own before the sentence. A batch places
    // it after the label instead: with version 1.2 and three drivers, "Le pilote X (v1.2) a été
    // mis à jour avec succès dans le cadre de l'installation des 3 pilotes." A blank version
    // leaves its part out.
    if (batchCount <= 1) {
        QString text;
        if (!version.isEmpty())
            text = QStringLiteral("Version installée : ") + version + QStringLiteral("\n\n");
        return text + QStringLiteral("Le pilote ") + label +
               QStringLiteral(" a été mis à jour avec succès.") + next;
    }
    QString text = QStringLiteral("Le pilote ") + label;
    if (!version.isEmpty()) text += QStringLiteral(" (v") + version + QStringLiteral(")");
    return text + QStringLiteral(" a été mis à jour avec succès dans le cadre de l'installation des ") +
           QString::number(batchCount) + QStringLiteral(" pilotes.") + next;
}

QString driverInstallFailureText(const DriverInstallResult& result) {
    QStringList codes;
    // The test is whether a code is present, not its value, so a code of 0 is shown too. With
    // download 2 and no install code the suffix is " (download=2)"; with neither there are no
    // brackets at all.
    if (result.downloadResultCode)
        codes << QStringLiteral("download=") + QString::number(*result.downloadResultCode);
    if (result.installResultCode)
        codes << QStringLiteral("install=") + QString::number(*result.installResultCode);
    const QString suffix =
        codes.isEmpty() ? QString()
                        : QStringLiteral(" (") + codes.join(QStringLiteral(", ")) + QStringLiteral(")");
    const QString message =
        result.message.isEmpty() ? QStringLiteral("Échec de la mise à jour.") : result.message;
    return message + suffix;
}

QString driverAnalysisResultText(int count) {
    if (count <= 0) return QStringLiteral("Aucun pilote prioritaire à mettre à jour.");
    // The same ending serves both words: 1 gives "1 mise à jour trouvée" and 2 gives "2 mises à
    // jour trouvées".
    const QString plural = count >= 2 ? QStringLiteral("s") : QString();
    return QString::number(count) + QStringLiteral(" mise") + plural + QStringLiteral(" à jour trouvée") +
           plural;
}

QString driverAnalysisIncompleteText(int unread) {
    return QStringLiteral("Analyse incomplète : ") + QString::number(unread) +
           QStringLiteral(" lecture(s) impossible(s)");
}

QString driverInstallSummaryText(int successes, int failures) {
    // Each number has its own plural, starting at 2 as French requires: 3 and 1 give "3 réussies,
    // 1 échec", and 0 stays singular.
    return QStringLiteral("Installation terminée : ") + QString::number(successes) +
           QStringLiteral(" réussie") + (successes >= 2 ? QStringLiteral("s") : QString()) +
           QStringLiteral(", ") + QString::number(failures) + QStringLiteral(" échec") +
           (failures >= 2 ? QStringLiteral("s") : QString()) + QStringLiteral(".");
}

QString restorePointQuestionText(int count, bool batch, const QString& name) {
    const QString lead = QStringLiteral("Création d'un point de restauration avant l'installation de ");
    const QString tail = QStringLiteral(".\n\nPermet un retour en arrière en cas de problème.");
    // A batch shows the count and ignores the name; a single install quotes the name and ignores
    // the count.
    if (batch) return lead + QString::number(count) + QStringLiteral(" pilotes") + tail;
    return lead + QLatin1Char('"') + name + QLatin1Char('"') + tail;
}

}  // namespace vantrel::boosttabs
