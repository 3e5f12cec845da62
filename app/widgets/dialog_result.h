#pragma once

#include <QCoroTask>

class QDialog;

namespace vantrel {

// The dialog's result once it ends, or QDialog::Rejected when it is destroyed first (its screen or
// window went while it was open). A wait on the dialog's own signal would never end in that case, and
// whatever the caller holds (a lock, a veil) would stay.
QCoro::Task<int> dialogResult(QDialog* dialog);

}  // namespace vantrel
