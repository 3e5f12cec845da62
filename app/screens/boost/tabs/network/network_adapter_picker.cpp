/*
 * Asks the user to pick one network adapter and hands it back from a coroutine. Each row is an
 * AdapterOption whose click stores its adapter's name in a property of the list widget and updates
 * the marks of all rows. Once the dialog finishes, that name is read back and looked up in the
 * coroutine's own adapter list. The dialog can disappear during the wait, so everything inside it
 * is touched afterwards only if it still exists.
 */
#include "app/screens/boost/tabs/network/network_adapter_picker.h"

#include "app/screens/boost/boost_dialogs.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/view_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

// One selectable adapter: a radio mark, the name, and under it the description and the state.
class AdapterOption final : public QWidget {
public:
    AdapterOption(const NetworkAdapterInfo& adapter, std::function<void()> onSelect, QWidget* parent)
        : QWidget(parent), _name(adapter.name), _onSelect(std::move(onSelect)) {
        setObjectName(QStringLiteral("adapterOption"));
        setProperty("adapterName", adapter.name);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() test
        // in paintEvent() depends on.
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        // The left margin of 40 leaves room for the radio mark, painted around x 20 with a radius
        // of 7.
        row->setContentsMargins(40, 10, 12, 10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel* name = makeLabel(adapter.name, 13, palette::kText, QFont::DemiBold, this);
        name->setObjectName(QStringLiteral("adapterName"));
        // Missing texts get a placeholder, so the details keep both their description and their
        // state line.
        const QString description =
            adapter.description.isEmpty() ? QStringLiteral("Description indisponible") : adapter.description;
        const QString status = adapter.status.isEmpty() ? QStringLiteral("Inconnu") : adapter.status;
        QLabel* details = makeLabel(description + QStringLiteral("\nÉtat : ") + status, 11, palette::kDimText,
                                    QFont::Normal, this);
        details->setObjectName(QStringLiteral("adapterDetails"));
        details->setWordWrap(true);
        texts->addWidget(name);
        texts->addWidget(details);
        row->addLayout(texts, 1);
    }
    QString name() const { return _name; }
    bool selected() const { return _selected; }
    // Changes this row only; clearing the others is the job of the onSelect callback.
    void setSelected(bool on) {
        _selected = on;
        setProperty("selected", on);
        update();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Called in place, without a copy: the callback only changes properties and marks, and
        // deletes no row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onSelect)
            _onSelect();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette::kDefaultAccent;
        const QColor fill = _selected ? withAlphaScaled(accent, 0.16)
                                      : withAlphaScaled(palette::kText, underMouse() ? 0.06 : 0.03);
        p.setBrush(fill);
        p.setPen(QPen(_selected ? withAlphaScaled(accent, 0.6) : withAlphaScaled(palette::kText, 0.08), 1.0));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // A fixed point near the top keeps the mark beside the name, however many lines the
        // details wrap to.
        const QPointF centre(20, 21);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(_selected ? QColor(0xA7, 0x8B, 0xFA) : withAlphaScaled(palette::kText, 0.45), 1.6));
        p.drawEllipse(centre, 7, 7);
        if (_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xA7, 0x8B, 0xFA));
            p.drawEllipse(centre, 3.5, 3.5);
        }
    }

private:
    QString _name;
    std::function<void()> _onSelect;
    bool _selected = false;
};

}  // namespace

// The list is taken by value so that it lives in the coroutine frame; a reference could dangle
// while the dialog is open.
QCoro::Task<std::optional<NetworkAdapterInfo>> showNetworkAdapterPicker(QWidget* parent,
                                                                        QList<NetworkAdapterInfo> adapters) {
    // The code below calls front(), which needs at least one adapter.
    if (adapters.isEmpty()) co_return std::nullopt;
    // A QPointer, because the dialog may be destroyed while the coroutine is suspended.
    QPointer<SheetDialog> dialog = darkBoostDialog(parent, QStringLiteral("Choisir une carte réseau"),
                                                   QString(), QStringLiteral("networkAdapterPicker"));
    QVBoxLayout* column = dialog->body();

    // The options and the selection live in the dialog; their callbacks end with it.
    auto* list = new QWidget(dialog->card());
    list->setObjectName(QStringLiteral("adapterOptions"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const NetworkAdapterInfo& adapter : adapters) {
        // The callback holds its own copy of the name, not a reference into adapters, whose frame
        // can end before the dialog is deleted.
        auto* option = new AdapterOption(
            adapter,
            [list, name = adapter.name] {
                list->setProperty("selectedName", name);
                // AdapterOption has no Q_OBJECT, so this lookup matches any QWidget. Searching
                // direct children only leaves out the labels inside the rows, and nothing but
                // AdapterOption widgets may be placed directly in list.
                for (auto* other : list->findChildren<AdapterOption*>(QString(), Qt::FindDirectChildrenOnly))
                    other->setSelected(other->name() == name);
            },
            list);
        rows->addWidget(option);
    }
    // The stored name and the visible mark are set together, so confirming without a click returns
    // the row shown as selected.
    list->setProperty("selectedName", adapters.front().name);
    list->findChildren<AdapterOption*>(QString(), Qt::FindDirectChildrenOnly).front()->setSelected(true);
    column->addWidget(list);

    QPushButton* cancel = boostDialogButton(dialog, QStringLiteral("Annuler"), false);
    cancel->setObjectName(QStringLiteral("adapterPickerCancel"));
    QPushButton* confirm = boostDialogButton(dialog, QStringLiteral("Remettre à zéro"), true);
    confirm->setObjectName(QStringLiteral("adapterPickerConfirm"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // Returns at once instead of running a nested event loop; the wait happens in the co_await
    // below.
    dialog->open();

    const int result = co_await dialogResult(dialog);
    // list belongs to the dialog, so it is read only while the dialog exists, and before its
    // deletion is requested.
    const QString chosen = dialog ? list->property("selectedName").toString() : QString();
    // Deferred, since the coroutine may resume from within one of the dialog's own signals. It
    // comes before the result check so that a cancelled dialog is released too.
    if (dialog) dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    // The name is the key: with two adapters of the same name, the first in the list is returned.
    for (const NetworkAdapterInfo& adapter : adapters)
        if (adapter.name == chosen) co_return adapter;
    co_return adapters.front();
}

}  // namespace vantrel::boosttabs
