// The sweep's table against the sources: every request the application sends to its web service has a
// row, or stands in the unswept list with why. A new request without a row fails here.
#include "tests/app/web_sweep/web_sweep.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <set>

namespace vantrel::testing::websweep {
namespace requests_scan {

// Every web-service path the application's sources name, with its action: "/api/x.php",
// "/api/x.php?action=y", "/update.json".
std::set<std::string> requestsInTheSources() {
    static const QRegularExpression kRequest(
        QStringLiteral(R"re("(/api/[\w-]+\.php|/update\.json)(\?[^"]*)?")re"));
    std::set<std::string> out;
    QDirIterator it(QStringLiteral(VANTREL_SOURCE_DIR) + QStringLiteral("/app"), {QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = kRequest.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            out.insert(requestKey(QString(match.captured(1) + match.captured(2)).toStdString()));
        }
    }
    return out;
}

TEST(WebSweepTable, EveryRequestHasARowOrAReason) {
    const std::set<std::string> requests = requestsInTheSources();
    ASSERT_GT(requests.size(), 15u) << "the scan found too few requests: the sources moved?";
    std::set<std::string> rowed;
    for (const Row& row : rows()) rowed.insert(requestKey(row.route));
    std::set<std::string> excused;
    for (const Unswept& u : unswept()) excused.insert(u.request);
    std::string missing;
    for (const std::string& request : requests)
        if (!rowed.count(request) && !excused.count(request)) missing += "\n  " + request;
    EXPECT_TRUE(missing.empty()) << "requests without a row in the web sweep and without a reason:"
                                 << missing;
    std::string stale;
    for (const std::string& request : rowed)
        if (!requests.count(request)) stale += " " + request;
    for (const std::string& request : excused)
        if (!requests.count(request)) stale += " " + request;
    EXPECT_TRUE(stale.empty()) << "names no request of the sources:" << stale;
}

}  // namespace requests_scan
}  // namespace vantrel::testing::websweep
