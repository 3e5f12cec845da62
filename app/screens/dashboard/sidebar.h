#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QPushButton;

namespace vantrel::dashboard {

// The home screen's sidebar: logo and welcome, the two main actions, the counters and the category
// filters. It shows what the screen gives it and reports what the user asks for; it changes nothing
// itself.
class Sidebar : public QFrame {
    Q_OBJECT
public:
    // `accent` colours the logo, the add button and the counters' icons for the sidebar's life.
    Sidebar(const QColor& accent, QWidget* parent);

    // "Bienvenue" and the name, or "Personne" when it is blank.
    void setUserName(const QString& name);
    void setCounts(int shownEntries, int selectedEntries);
    // One chip for every category after "Toutes"; the chip of `filter` (any case) is the checked one.
    // Chips are made anew only when the categories or the filter changed, in the accent of that moment.
    void setCategories(const QStringList& categories, const std::optional<QString>& filter,
                       const QColor& accent);

    // The tutorial points at these two.
    QPushButton* addAppsButton() const { return _addApps; }
    QPushButton* boostButton() const { return _boost; }

signals:
    void addAppsRequested();
    void boostRequested();
    // A chip was chosen: the category, or none for "Toutes". Choosing the checked chip again chooses
    // it again; there is no toggle-off.
    void categoryChosen(std::optional<QString> category);

private:
    QWidget* _statTile(const QString& label, const QString& objectName, const QColor& accent, QLabel** value);

    QPushButton* _addApps = nullptr;
    QPushButton* _boost = nullptr;
    QLabel* _welcome = nullptr;
    QLabel* _statApps = nullptr;
    QLabel* _statSelection = nullptr;
    QWidget* _filters = nullptr;
    // What the chips show, so that a keystroke in the search field does not rebuild them.
    std::optional<QString> _chipsKey;
};

}  // namespace vantrel::dashboard
