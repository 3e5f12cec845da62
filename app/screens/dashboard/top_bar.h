#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QToolButton;

namespace vantrel {

class SearchBar;

namespace dashboard {

// The home screen's top bar: the search field, help and settings. Every keystroke is reported; the
// screen decides what it filters.
class TopBar : public QWidget {
    Q_OBJECT
public:
    // `searchText` is what already filters the library: a rebuilt bar shows it without reporting it.
    TopBar(const QString& searchText, const QColor& accent, QWidget* parent);

    // The tutorial points at these two.
    SearchBar* searchBar() const { return _search; }
    QToolButton* settingsButton() const { return _settings; }

signals:
    void searchChanged(const QString& text);
    void searchCleared();
    void helpRequested();
    void settingsRequested();

private:
    SearchBar* _search = nullptr;
    QToolButton* _settings = nullptr;
};

}  // namespace dashboard
}  // namespace vantrel
