#pragma once

#include "app/models/benchmark_result.h"
#include "app/screens/boost/tweak_rows.h"

namespace vantrel::boosttabs {

class BenchmarkModule;

// Tab 15, "Comparer" ("Comparatif en ligne"): every listed result with its "Comparer" button, "Tout
// synchroniser", the online ranking and the status of the last upload.
class BenchmarkCompareTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    BenchmarkCompareTab(BenchmarkModule& module, QWidget* parent = nullptr);

private:
    void refresh();
    QWidget* row(const BenchmarkResult& result, bool focused, QWidget* parent);

    BenchmarkModule& _module;
};

}  // namespace vantrel::boosttabs
