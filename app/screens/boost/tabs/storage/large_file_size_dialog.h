#pragma once

#include "app/screens/boost/tabs/storage/storage_module.h"

#include <QCoroTask>

#include <optional>
#include <variant>

class QWidget;

namespace vantrel::boosttabs {

// How the "Taille minimale" dialog ended.
struct LargeFileSizeClosed {};   // "Annuler", Escape, or the screen went
struct LargeFileSizeInvalid {};  // "Valider" on a text that is not a size above 0
using LargeFileSizeAnswer = std::variant<LargeFileSizeClosed, LargeFileSizeInvalid, int>;

// Asks for a custom minimum over the window of `context`, dimmed behind it, starting from `preset`.
// Gives the MB value of "Valider" (not yet limited to the allowed range). Object names:
// largeFileSizeDialog, largeFileSizeField, largeFileSizeUnit, largeFileSizeCancel, largeFileSizeAccept.
QCoro::Task<LargeFileSizeAnswer> askLargeFileMinimum(QWidget* context, LargeFileSizeEntry preset);

}  // namespace vantrel::boosttabs
