#pragma once

#include <QCoroTask>
#include <QIcon>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vantrel::boosttabs {

inline const QString kFirstEverLater = QStringLiteral("later");
inline const QString kFirstEverGoToAnalyse = QStringLiteral("analyse");

// The Game Boost mode dialog: "session", "permanent", or none when it was closed (a click outside,
// "Annuler", the end of the asking view).
QCoro::Task<std::optional<QString>> _askGameBoostModeDialog(QWidget* anchor);
// One choice of that dialog: icon, title, text and a chevron, tapped as a whole.
QWidget* _gbModeChoiceRow(const QIcon& icon, const QString& title, const QString& text, const QColor& accent,
                          std::function<void()> onTap, QWidget* parent);

// The first-run notice of the one-click routine: "later", "analyse" (the user wants the analysis tab),
// or the empty text when it ended without an answer.
QCoro::Task<QString> showFirstEverAnalyseDialog(QWidget* anchor);

}  // namespace vantrel::boosttabs
