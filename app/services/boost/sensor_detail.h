#pragma once

// What the temperature and power readers share: reading the monitor's tree, the native sources' lines
// and the bounded wait on each source. Private to those readers.

#include "app/common/async.h"
#include "app/common/json.h"

#include <QCoroTask>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::BoostService::sensors {

// The categories' texts, as the records carry them.
inline const QString kProcessor = QStringLiteral("Processeur");
inline const QString kGpu = QStringLiteral("GPU");
inline const QString kStorage = QStringLiteral("Stockage");
inline const QString kRam = QStringLiteral("RAM");
inline const QString kBoard = QStringLiteral("Carte mère");
inline const QString kOther = QStringLiteral("Autre");

// The tag of a native script's line for a source it could not read: "UNREAD|source|why".
inline const QString kUnreadTag = QStringLiteral("UNREAD");
// The user's name of a native script's source ("ACPI", "NVIDIA"…); an unknown one as it comes.
QString sensorSourceName(const QString& key);

// A pattern compiled at once rather than at its first match: the tree walks run on worker threads, and a
// pattern shared between them is then only ever read.
QRegularExpression compiledPattern(const QString& pattern);

// Whether the (lower-case) text holds any of the words.
bool containsAny(const QString& lower, std::initializer_list<const char*> words);

// A member of a tree node as text: missing or null is empty, a text is itself, anything else its JSON form.
QString nodeText(const Json& node, const char* key);

// The first number in a formatted value ("45,5 °C"), with a decimal comma read as a point.
std::optional<double> firstNumberIn(const QString& text);

// The lines of a native source's output that hold a "|", each split at every "|" into trimmed fields;
// lines with fewer than `minimum` fields are left out.
QList<QStringList> pipeLines(const QString& output, qsizetype minimum);

// What a node's ancestors tell about it: the nearest one's name, the component the nearest ancestor that
// names one decided, and (for the rules that read the whole path) the lower-case names joined by spaces.
struct SensorBranch {
    QString nearest;
    std::optional<std::pair<QString, QString>> decided;  // category, and the hardware name that decided it
    QString joinedLower;
    bool hasAncestor = false;
};

// The branch below a node named `text`: a named node is the nearest ancestor of its children, and the
// component it names, when `classify` finds one in its lower-case name, overrides the one decided higher up.
template <typename Classify>
SensorBranch below(const SensorBranch& branch, const QString& text, Classify classify) {
    if (text.isEmpty()) return branch;
    SensorBranch child = branch;
    const QString lower = text.toLower();
    child.nearest = text;
    if (std::optional<QString> category = classify(lower)) child.decided.emplace(std::move(*category), text);
    child.joinedLower = branch.hasAncestor ? branch.joinedLower + QLatin1Char(' ') + lower : lower;
    child.hasAncestor = true;
    return child;
}

// The branch of a node whose ancestors' names are `path`, outermost first.
template <typename Classify>
SensorBranch branchOf(const QStringList& path, Classify classify) {
    SensorBranch branch;
    for (const QString& name : path) branch = below(branch, name, classify);
    return branch;
}

// Calls visit(node, text, branch) for every object of the tree in depth-first order, the root first. A
// member that is not an object is passed over with its own branch, and "Children" that is not a list ends
// its branch. The walk keeps its own stack, so no tree is deep enough to exhaust the thread's, and each
// node's ancestors are read once, on the way down.
template <typename Classify, typename Visit>
void walkSensorTree(const Json& root, const SensorBranch& rootBranch, Classify classify, Visit visit) {
    std::vector<std::pair<const Json*, SensorBranch>> stack;
    stack.emplace_back(&root, rootBranch);
    while (!stack.empty()) {
        auto [node, branch] = std::move(stack.back());
        stack.pop_back();
        if (!node->is_object()) continue;
        const QString text = nodeText(*node, "Text");
        visit(*node, text, branch);
        const auto children = node->find("Children");
        if (children == node->end() || !children->is_array() || children->empty()) continue;
        const SensorBranch childBranch = below(branch, text, classify);
        for (auto child = children->rbegin(); child != children->rend(); ++child)
            stack.emplace_back(&*child, childBranch);
    }
}

// The reader's list, or an empty one when it fails or the limit runs out first; a late result is dropped.
template <typename T>
QCoro::Task<QList<T>> safeRead(QCoro::Task<QList<T>> reader, std::chrono::milliseconds limit) {
    try {
        std::optional<QList<T>> result = co_await waitAtMost(std::move(reader), limit, "[Temperatures]");
        if (result) co_return std::move(*result);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Temperatures] a source failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[Temperatures] a source failed";
    }
    co_return QList<T>{};
}

}  // namespace vantrel::BoostService::sensors
