#pragma once

#include "app/models/benchmark_result.h"
#include "app/screens/boost/tweak_rows.h"

namespace vantrel::boosttabs {

class BenchmarkModule;

// Tab 14, "Historique": the stored results, newest first, or the detail of the selected one with every
// measured value; delete, refresh, the online comparison and "Nouveau test" from its header.
class BenchmarkHistoryTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    BenchmarkHistoryTab(BenchmarkModule& module, QWidget* parent = nullptr);

    // "Historique  ·  n test(s)".
    static QString listTitle(int count);
    // The detail's title: the name, else the two scores.
    static QString detailTitle(const BenchmarkResult& result);

private:
    void refresh();
    QWidget* header(QWidget* parent);
    QWidget* row(const BenchmarkResult& result, int index, QWidget* parent);
    QWidget* detail(const BenchmarkResult& result, QWidget* parent);

    BenchmarkModule& _module;
};

}  // namespace vantrel::boosttabs
