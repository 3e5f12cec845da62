#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace vantrel::boosttabs {

inline constexpr int kBenchmarkNameMaxLength = 60;

// "Nommer ce benchmark" over the window of `context`: a field of at most 60 characters (with its
// counter) pre-filled with the default name, then `notice`, the line on what becomes of the result (its
// publication online). "Garder le nom" gives the default exactly as passed, "Valider" the field's text
// trimmed (blank gives ""), a click beside the card or Escape gives none.
// Object names: benchmarkNameDialog, benchmarkNameField, benchmarkNameCounter, benchmarkNameNotice,
// benchmarkNameKeep, benchmarkNameConfirm.
QCoro::Task<std::optional<QString>> promptBenchmarkNameDialog(QWidget* context, QString defaultName,
                                                              QColor accent, QString notice);

}  // namespace vantrel::boosttabs
